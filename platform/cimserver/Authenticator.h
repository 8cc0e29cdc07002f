// Authenticator.h - HTTP Basic authentication against the users file.
//
// Each request's Authorization header is checked against the users file,
// which is read again whenever it changes on disk, so cimuser takes effect
// without a restart. Checking a yescrypt hash is slow by design (tens of
// milliseconds), so a login that passed is remembered for a short time:
// the cache holds a keyed hash (HMAC-SHA-256 with a random per-process key)
// of the header, never the header or the password, and is emptied whenever
// the users file changes. An unknown user costs the same hash computation
// as a known one, so the time of a refusal does not tell which users exist.
// At most kConcurrentHashes hashes are computed at once; more logins wait
// for their turn, so guessing cannot take every core from the server.
#ifndef CIMSERVER_AUTHENTICATOR_H
#define CIMSERVER_AUTHENTICATOR_H

#include "PasswordFile.h"

#include <openssl/types.h>
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace cimserver
{

class Authenticator
{
public:
    // How long a passed login is remembered, and how many are.
    static constexpr std::chrono::seconds kCacheLifetime{300};
    static constexpr size_t kCacheCapacity = 1024;
    static constexpr size_t kConcurrentHashes = 2;

    // Reads and checks the users file; throws PasswordFileError when it is
    // missing, unreadable, malformed or open to group or others.
    explicit Authenticator(std::string passwordFilePath);
    ~Authenticator();
    Authenticator(const Authenticator&) = delete;
    Authenticator& operator=(const Authenticator&) = delete;

    enum class Result
    {
        Accepted,
        Missing,     // no Authorization header, or not the Basic scheme
        Malformed,   // Basic, but not base64 of "user:password"
        Rejected,    // unknown user or wrong password
        Unavailable  // the users file cannot be used right now
    };

    // Checks an Authorization header value. user receives the user name
    // the client sent (for the log), when there is one.
    Result authenticate(const std::string& authorization, std::string& user);

    // True when authenticate() would accept this header from its cache,
    // without computing a password hash.
    bool remembers(const std::string& authorization);

    // Strict base64 (RFC 4648, padding required); false on anything else.
    static bool decodeBase64(const std::string& text, std::string& out);

private:
    struct FileStamp
    {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = -1;
        mode_t mode = 0;
        // Status change time: moves with every write, rename and chmod.
        struct timespec ctime = {0, 0};
        bool operator==(const FileStamp& o) const;
    };

    // Reads the users file again when it changed. Called with _mutex held.
    void refreshLocked();
    std::string cacheKey(const std::string& authorization) const;
    bool verify(const std::string& password, const std::string& hash);

    const std::string _path;
    std::mutex _mutex;
    FileStamp _stamp;
    bool _usable = false;
    std::string _lastProblem;
    std::vector<PasswordEntry> _entries;
    std::string _dummyHash;
    // The cache's HMAC, keyed once: each key copies it.
    EVP_MAC_CTX* _hmac = nullptr;
    std::unordered_map<std::string, std::chrono::steady_clock::time_point> _cache;
    std::mutex _hashMutex;
    std::condition_variable _hashDone;
    size_t _hashing = 0;
};

}  // namespace cimserver

#endif
