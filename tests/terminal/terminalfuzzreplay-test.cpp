// The fuzzer's seeds and finds, replayed through the request parser in every test run.
#include <tests/fuzz/terminalfuzz.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

TEST(TerminalFuzzReplayTest, every_corpus_input_parses)
{
    const QDir corpus(QStringLiteral(TILL_FUZZ_CORPUS));
    const QStringList files = corpus.entryList(QDir::Files);
    ASSERT_GE(files.size(), 22);
    for (const QString &name : files) {
        QFile file(corpus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(name);
        const QByteArray bytes = file.readAll();
        FuzzTerminalRequestBytes(reinterpret_cast<const uint8_t *>(bytes.constData()),
                                 size_t(bytes.size()));
    }
}

} // namespace
