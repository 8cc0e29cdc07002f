// Authenticator.cpp - Basic authentication with a short-lived cache.
#include "Authenticator.h"

#include "Log.h"

#include <openssl/evp.h>
#include <openssl/core_names.h>
#include <openssl/params.h>
#include <sys/random.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <strings.h>

namespace cimserver
{

namespace
{
// Maps the standard base64 alphabet to 0..63, e.g. 'a' to 26 and '/' to 63; every other byte, '='
// and the URL-safe '-' and '_' included, gives -1.
int base64Digit(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// getrandom may return fewer bytes than asked, so the loop continues from where it stopped; EINTR
// retries, and any other error throws PasswordFileError.
void fillRandom(unsigned char* buffer, size_t size)
{
    size_t done = 0;
    while (done < size)
    {
        ssize_t n = getrandom(buffer + done, size - done, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw PasswordFileError(std::string("cannot read random bytes: ") +
                                    std::strerror(errno));
        done += size_t(n);
    }
}

// Wipes a string that held a password before it is released.
struct Wiped
{
    // Holds a reference, so it must be declared after the string it wipes; it is then destroyed
    // first, and explicit_bzero zeroes the bytes up to size on every return path.
    std::string& text;
    ~Wiped() { explicit_bzero(text.data(), text.size()); }
};
}  // namespace

// A chmod, rewrite or replacement of the file changes at least one of these fields, with ctime
// compared to the nanosecond; refreshLocked treats any difference as a change.
bool Authenticator::FileStamp::operator==(const FileStamp& o) const
{
    return device == o.device && inode == o.inode && size == o.size && mode == o.mode &&
           ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
}

// Throws PasswordFileError for a file with a permission problem or with no users, or when random
// bytes or HMAC setup fail. If stat fails here the stamp keeps its default, so the next
// refreshLocked that can stat the file reloads it.
Authenticator::Authenticator(std::string passwordFilePath) : _path(std::move(passwordFilePath))
{
    std::string problem = PasswordFile::permissionProblem(_path);
    if (!problem.empty())
        throw PasswordFileError(problem);
    _entries = PasswordFile::read(_path);
    if (_entries.empty())
        throw PasswordFileError(_path + " has no users; add one with cimuser -a -u NAME");
    struct stat st;
    if (stat(_path.c_str(), &st) == 0)
        _stamp = FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mode, st.st_ctim};
    _usable = true;

    unsigned char secret[24];
    fillRandom(secret, sizeof secret);
    // Each random byte becomes a letter by c % 26, e.g. 27 gives 'b'; unknown users are checked
    // against the hash of this password.
    std::string dummy;
    for (unsigned char c : secret)
        dummy += char('a' + c % 26);
    _dummyHash = PasswordFile::hashPassword(dummy);
    explicit_bzero(dummy.data(), dummy.size());

    unsigned char hmacKey[32];
    fillRandom(hmacKey, sizeof hmacKey);
    EVP_MAC* hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    _hmac = hmac ? EVP_MAC_CTX_new(hmac) : nullptr;
    EVP_MAC_free(hmac);
    char digest[] = "SHA256";
    // A size of 0 lets OpenSSL take the digest name's length from its terminating NUL.
    OSSL_PARAM parameters[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0), OSSL_PARAM_END};
    // The key is wiped whether or not setup succeeded; on failure the context is freed here, since
    // the destructor never runs for a constructor that throws.
    bool keyed = _hmac && EVP_MAC_init(_hmac, hmacKey, sizeof hmacKey, parameters) == 1;
    explicit_bzero(hmacKey, sizeof hmacKey);
    if (!keyed)
    {
        EVP_MAC_CTX_free(_hmac);
        throw PasswordFileError("cannot set up HMAC-SHA-256 for the login cache");
    }
}

// Accepts only lengths that are multiples of 4, '=' only in the last group's third or fourth
// place, and nothing but '=' after a '='. For example YQ== gives 24<<18 | 16<<12 = 6356992, whose
// top byte 97 is 'a', and two padding characters keep just that byte; AB=C is refused. Empty text
// decodes to empty output.
bool Authenticator::decodeBase64(const std::string& text, std::string& out)
{
    out.clear();
    if (text.size() % 4 != 0)
        return false;
    for (size_t i = 0; i < text.size(); i += 4)
    {
        bool last = i + 4 == text.size();
        int d[4];
        int padding = 0;
        for (int k = 0; k < 4; k++)
        {
            unsigned char c = text[i + k];
            if (c == '=' && last && k >= 2)
            {
                padding++;
                d[k] = 0;
                continue;
            }
            if (padding > 0)
                return false;
            d[k] = base64Digit(c);
            if (d[k] < 0)
                return false;
        }
        unsigned value =
            unsigned(d[0]) << 18 | unsigned(d[1]) << 12 | unsigned(d[2]) << 6 | unsigned(d[3]);
        out += char(value >> 16);
        if (padding < 2)
            out += char((value >> 8) & 0xff);
        if (padding < 1)
            out += char(value & 0xff);
    }
    return true;
}

Authenticator::~Authenticator()
{
    EVP_MAC_CTX_free(_hmac);
}

// Works on a copy of the keyed context, so _hmac stays ready for the next call and concurrent
// callers never share one. The result is the raw HMAC-SHA-256 bytes, used only as a map key; any
// failure is reported as bad_alloc.
std::string Authenticator::cacheKey(const std::string& authorization) const
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    size_t length = 0;
    EVP_MAC_CTX* mac = EVP_MAC_CTX_dup(_hmac);
    bool done = mac != nullptr &&
                EVP_MAC_update(mac, reinterpret_cast<const unsigned char*>(authorization.data()),
                               authorization.size()) == 1 &&
                EVP_MAC_final(mac, digest, &length, sizeof digest) == 1;
    EVP_MAC_CTX_free(mac);
    if (!done)
        throw std::bad_alloc();
    return std::string(reinterpret_cast<const char*>(digest), length);
}

// Caller holds _mutex. An unchanged stamp returns at once; any change, or a failed stat, drops the
// cache and entries before the file is read again, so no login cached under an earlier file
// survives.
void Authenticator::refreshLocked()
{
    struct stat st;
    FileStamp stamp;
    std::string problem;
    if (stat(_path.c_str(), &st) != 0)
        problem = "cannot examine " + _path + ": " + std::strerror(errno);
    else
    {
        stamp = FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mode, st.st_ctim};
        if (stamp == _stamp)
            return;
    }
    _stamp = stamp;
    _cache.clear();
    _entries.clear();
    try
    {
        if (problem.empty())
            problem = PasswordFile::permissionProblem(_path);
        if (problem.empty())
            _entries = PasswordFile::read(_path);
    }
    catch (const PasswordFileError& e)
    {
        problem = e.what();
    }
    _usable = problem.empty();
    if (!_usable)
    {
        // An error is logged only when its text differs from the last one, so a file that stays
        // broken logs once; a successful reload clears the remembered text, so the same problem
        // occurring later is logged again.
        if (problem != _lastProblem)
            CIMSERVER_LOG(Error, "users file unusable, every login is refused: " << problem);
        _lastProblem = problem;
        return;
    }
    _lastProblem.clear();
    CIMSERVER_LOG(Info, "users file " << _path << " reloaded (" << _entries.size() << " users)");
}

// At most kConcurrentHashes password checks run at once, and others wait on _hashDone. The count
// is released and one waiter woken on the normal and the exception path alike; _hashMutex is
// separate from _mutex, so waiting here never blocks cache lookups.
bool Authenticator::verify(const std::string& password, const std::string& hash)
{
    {
        std::unique_lock<std::mutex> lock(_hashMutex);
        _hashDone.wait(lock, [this] { return _hashing < kConcurrentHashes; });
        _hashing++;
    }
    bool matches = false;
    try
    {
        matches = PasswordFile::verifyPassword(password, hash);
    }
    catch (...)
    {
        std::lock_guard<std::mutex> lock(_hashMutex);
        _hashing--;
        _hashDone.notify_one();
        throw;
    }
    std::lock_guard<std::mutex> lock(_hashMutex);
    _hashing--;
    _hashDone.notify_one();
    return matches;
}

// Answers only from the cache: true when the exact token has an unexpired entry after
// refreshLocked, without decoding it or checking a password. The scheme test needs the first space
// at index 5 after a case-insensitive Basic, so "basic X" passes while "Basic" with nothing after
// it fails; extra spaces before the token are skipped.
bool Authenticator::remembers(const std::string& authorization)
{
    size_t space = authorization.find(' ');
    if (space != 5 || strncasecmp(authorization.c_str(), "Basic", 5) != 0)
        return false;
    size_t start = authorization.find_first_not_of(' ', space);
    std::string token = start == std::string::npos ? std::string() : authorization.substr(start);
    Wiped wipeToken{token};
    std::string key = cacheKey(token);
    std::lock_guard<std::mutex> lock(_mutex);
    refreshLocked();
    auto cached = _cache.find(key);
    return _usable && cached != _cache.end() &&
           std::chrono::steady_clock::now() < cached->second;
}

// Gives Missing for another scheme, Malformed for bad base64 or no colon, Unavailable while the
// file is unusable, Accepted for an unexpired cached token or a matching password, and Rejected
// otherwise. user is set as soon as the credentials are split, so it is filled on Unavailable and
// Rejected too.
Authenticator::Result Authenticator::authenticate(const std::string& authorization,
                                                  std::string& user)
{
    user.clear();
    size_t space = authorization.find(' ');
    if (space != 5 || strncasecmp(authorization.c_str(), "Basic", 5) != 0)
        return Result::Missing;
    size_t start = authorization.find_first_not_of(' ', space);
    std::string token = start == std::string::npos ? std::string() : authorization.substr(start);
    std::string credentials;
    Wiped wipeToken{token};
    Wiped wipeCredentials{credentials};
    if (!decodeBase64(token, credentials))
        return Result::Malformed;
    size_t colon = credentials.find(':');
    if (colon == std::string::npos)
        return Result::Malformed;
    // Splits at the first colon, so u:a:b gives user u and password a:b.
    user = credentials.substr(0, colon);
    std::string password = credentials.substr(colon + 1);
    Wiped wipePassword{password};

    std::string key = cacheKey(token);
    std::string hash;
    FileStamp stamp;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        refreshLocked();
        if (!_usable)
            return Result::Unavailable;
        auto cached = _cache.find(key);
        if (cached != _cache.end())
        {
            if (std::chrono::steady_clock::now() < cached->second)
                return Result::Accepted;
            _cache.erase(cached);
        }
        bool known = false;
        // Unknown users get the dummy hash, so each uncached attempt that gets this far makes one
        // verify call whether or not the name exists.
        hash = _dummyHash;
        for (const PasswordEntry& e : _entries)
        {
            if (e.user == user)
            {
                hash = e.hash;
                known = true;
                break;
            }
        }
        // The stamp seen here lets the caching step below tell whether the file was reloaded
        // during the check.
        stamp = _stamp;
        // Checked below with the lock released; an unknown user is checked
        // against the dummy hash and refused whatever the outcome.
        if (!known)
            key.clear();
    }

    // Runs without _mutex, so a slow hash holds up neither cache hits nor other users.
    bool matches = verify(password, hash);
    if (!matches || key.empty())
        return Result::Rejected;

    std::lock_guard<std::mutex> lock(_mutex);
    // If the file changed meanwhile, the login is still accepted but not cached, since it was
    // checked against the previous entries.
    if (stamp == _stamp)
    {
        auto now = std::chrono::steady_clock::now();
        // When the cache is full, expired entries are dropped first; if all are still valid, the
        // whole cache is cleared rather than evicting one.
        if (_cache.size() >= kCacheCapacity)
        {
            for (auto it = _cache.begin(); it != _cache.end();)
                it = now < it->second ? std::next(it) : _cache.erase(it);
            if (_cache.size() >= kCacheCapacity)
                _cache.clear();
        }
        // steady_clock does not move with changes to the wall clock, so the lifetime holds as set;
        // a repeated token just gets a new expiry.
        _cache[key] = now + kCacheLifetime;
    }
    return Result::Accepted;
}

}  // namespace cimserver
