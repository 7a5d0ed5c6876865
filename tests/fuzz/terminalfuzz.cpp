/*
 * Turns arbitrary bytes into a terminal request and aborts as soon as one of the parser's bounds
 * fails. The bytes are fed to TerminalLineReader in two reads and the reader is finished; the
 * lines it yields build a TerminalRequest. Every field accessor is then probed at fixed offsets,
 * including out-of-range ones, together with the number and count parsers, the stored text and its
 * round trip, the password mask, the digest and the reply bytes.
 */
#include "terminalfuzz.h"

#include <frontdesk/terminal/terminalrequest.h>

#include <QByteArray>

#include <cmath>
#include <cstdlib>

namespace {

// std::abort still fires where assert would be compiled out, and an abort is what libFuzzer
// reports as a crash.
void require(bool promise)
{
    if (!promise)
        std::abort();
}

} // namespace

void FuzzTerminalRequestBytes(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    // Computed modulo size+1, so the cut always lies between 0 and size; e.g. size 10 with a first
    // byte of 23 gives 23 % 11 = 1, so the first read is one byte long. Empty input cuts at 0.
    const int cut = size > 0 ? int(data[0]) % (int(size) + 1) : 0;
    TerminalLineReader reader;
    reader.feed(bytes.left(cut));
    reader.feed(bytes.mid(cut));
    const TerminalLineReader::State state = reader.finish();
    // Once finish has run, the reader must no longer be mid-read.
    require(state != TerminalLineReader::State::Reading);
    require(reader.lines().size() <= TerminalLimits::maxLines);

    const TerminalRequest request(reader.lines());
    require(request.command().size() <= 4);
    require(request.terminalNo().size() <= 3);
    // n runs past the last line and the offsets include -1 and 5000, so out-of-range requests must
    // still return at most the width asked for.
    for (int n = 0; n <= request.lineCount() + 1; ++n) {
        for (int pos : {-1, 0, 1, 6, 9, 15, 20, 33, 36, 5000}) {
            require(request.field(n, pos, 4).size() <= 4);
            double number = 0;
            if (ParseTerminalNumber(request.field(n, pos, 4), &number))
                require(std::isfinite(number));
            int count = 0;
            if (ParseTerminalCount(request.field(n, pos, 2), &count))
                require(count >= 0 && count <= 99);
        }
        request.fieldToEnd(n, 26);
    }
    const QString stored = request.storedText();
    // Stored text of any non-empty request must start with '|'.
    require(request.lineCount() == 0 || stored.startsWith(QLatin1Char('|')));
    if (request.command() == QLatin1String("DL") && request.line(2).size() >= 17)
        require(MaskedRequestLines(request.lines()).at(1).mid(16, 8) == QStringLiteral("********"));
    TerminalRequest::fromStoredText(stored);
    // The digest must be 64 characters long for every input.
    require(request.digest().size() == 64);
    TerminalReplyBytes(request.lines());
}
