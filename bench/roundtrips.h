#pragma once

#include <platform/db/dbconfig.h>

#include <atomic>
#include <thread>

/**
 * A loopback relay in front of the PostgreSQL server that counts round trips: one each time a
 * client speaks after the server did. The till's layer and the raw libpq side connect through
 * it alike, so their counts compare; times are measured on direct connections.
 */
class RoundTripCounter
{
public:
    explicit RoundTripCounter(const DbConfig &server);
    ~RoundTripCounter();
    RoundTripCounter(const RoundTripCounter &) = delete;
    RoundTripCounter &operator=(const RoundTripCounter &) = delete;

    /** The server's configuration with host and port of the relay. */
    DbConfig config() const;
    int trips() const { return m_trips.load(); }
    void reset() { m_trips = 0; }

private:
    void relay();

    DbConfig m_server;
    int m_listen = -1;
    int m_port = 0;
    int m_wake[2] = {-1, -1};
    std::atomic<int> m_trips {0};
    std::thread m_thread;
};

/** libpq's connection text for a configuration (host, port, database, user, schema). */
QByteArray libpqConnInfo(const DbConfig &config);
