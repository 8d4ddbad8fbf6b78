/*
 * Keeps the key that protects stored passwords and uses it to encrypt and decrypt them with
 * libsodium's XChaCha20-Poly1305. FileKeyStore reads or creates a base64 key file. SystemKeyStore
 * asks one entry in the user's secret store through QtKeychain, waiting on each job with a
 * time-out in run_job, and falls back to that key file. PasswordProtector asks its KeyStore for
 * the key when first needed, caches it with any extra reading keys, and writes each value as a
 * prefix plus base64 of nonce and ciphertext.
 */
#include "core/secrets.h"

#include <qt6keychain/keychain.h>
#include <sodium.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

#include "core/file_io.h"

namespace quorvik {

namespace {

constexpr const char* KEYCHAIN_SERVICE = "Quorvik Link Builder";
constexpr const char* KEYCHAIN_ENTRY = "state-file-key";
constexpr int KEY_BYTES = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr int NONCE_BYTES = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;

bool sodium_ready() {
    static const bool ok = sodium_init() >= 0;
    return ok;
}

QByteArray fresh_key() {
    QByteArray key(KEY_BYTES, '\0');
    randombytes_buf(key.data(), KEY_BYTES);
    return key;
}

// Runs a keychain job to completion, giving up after a few seconds so that a
// secret store that never answers cannot freeze start-up. Returns the job's
// error, OtherError on time-out; `why` gets its text. nullopt when the loop
// was left from outside: the program is ending.
std::optional<QKeychain::Error> run_job(QKeychain::Job* job, QString* why) {
    // The job must outlive its finished signal so that error() and errorString() can still be read
    // once the loop ends.
    job->setAutoDelete(false);
    QEventLoop loop;
    bool finished = false;
    bool timed_out = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(5000, &loop, [&] {
        timed_out = true;
        loop.quit();
    });
    job->start();
    // A job that finished inside start() has already set the flag; entering the loop then would
    // only wait for the time-out.
    if (!finished) loop.exec();
    if (!finished) {
        // It deletes itself whenever it ends; nobody here listens any more.
        QObject::disconnect(job, &QKeychain::Job::finished, nullptr, nullptr);
        job->setAutoDelete(true);
        *why = timed_out ? "the secret store did not answer in time" : "the program is ending";
        if (!timed_out) return std::nullopt;
        return QKeychain::OtherError;
    }
    const QKeychain::Error error = job->error();
    *why = job->errorString();
    delete job;
    return error;
}

}  // namespace

// ------------------------------------------------------------------ key files

FileKeyStore::FileKeyStore(QString path) : m_path(std::move(path)) {}

// An existing file is only read: one that does not decode to KEY_BYTES bytes yields an error and
// is left in place, not replaced by a new key.
std::optional<QByteArray> FileKeyStore::key() {
    m_error.clear();
    if (!sodium_ready()) {
        m_error = "The encryption library could not start.";
        return std::nullopt;
    }
    if (QFileInfo::exists(m_path)) {
        try {
            const QByteArray key = QByteArray::fromBase64(read_file(m_path).trimmed());
            if (key.size() == KEY_BYTES) return key;
            m_error = "The key file " + m_path + " is not a valid key.";
        } catch (const StorageError& e) {
            m_error = QString::fromStdString(e.what());
        }
        return std::nullopt;
    }
    const QByteArray key = fresh_key();
    try {
        // A key is made only where no file exists; its folder is created first, and the file is
        // then left readable and writable by the owner alone.
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        write_file_atomic(m_path, key.toBase64());
        QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    } catch (const StorageError& e) {
        m_error = QString::fromStdString(e.what());
        return std::nullopt;
    }
    return key;
}

QString default_key_file_path() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + "/state-file.key";
}

// ------------------------------------------------------------- secret service

namespace {

class KeychainEntry : public SecretStoreEntry {
  public:
    Answer read(QByteArray* data, QString* why) override {
        auto* job = new QKeychain::ReadPasswordJob(KEYCHAIN_SERVICE);
        job->setKey(KEYCHAIN_ENTRY);
        // Connected before run_job's own slot on the same signal, so the data is copied out before
        // the loop is told to quit.
        QObject::connect(job, &QKeychain::Job::finished, job,
                         [data, job] { *data = job->binaryData(); });
        const auto error = run_job(job, why);
        if (!error) return Answer::Interrupted;
        switch (*error) {
            case QKeychain::NoError:
                return Answer::Found;
            case QKeychain::EntryNotFound:
                return Answer::NotFound;
            default:
                return Answer::Unreachable;
        }
    }
    bool write(const QByteArray& data, QString* why) override {
        auto* job = new QKeychain::WritePasswordJob(KEYCHAIN_SERVICE);
        job->setKey(KEYCHAIN_ENTRY);
        job->setBinaryData(data);
        return run_job(job, why) == QKeychain::NoError;
    }
};

}  // namespace

std::shared_ptr<SecretStoreEntry> keychain_entry() {
    return std::make_shared<KeychainEntry>();
}

SystemKeyStore::SystemKeyStore(QString fallback_key_file, std::shared_ptr<SecretStoreEntry> entry)
    : m_fallback(std::move(fallback_key_file)), m_entry(std::move(entry)) {}

std::optional<QByteArray> SystemKeyStore::from_key_file() {
    FileKeyStore file(m_fallback);
    m_key = file.key();
    m_error = file.last_error();
    return m_key;
}

// A store that cannot be reached (no session bus, locked, no answer) may
// still hold the key that protects the saved passwords, so a key file is
// made in its place only while nothing protected is stored.
std::optional<QByteArray> SystemKeyStore::key() {
    // m_tried makes a failure final for this object: later calls return the cached nullopt without
    // asking the store again.
    if (m_key || m_tried) return m_key;
    m_tried = true;
    if (!sodium_ready()) {
        m_error = "The encryption library could not start.";
        return std::nullopt;
    }
    QByteArray stored;
    QString why;
    const auto answer = m_entry->read(&stored, &why);
    // The program ends before the store answered: nothing is decided or made.
    if (answer == SecretStoreEntry::Answer::Interrupted) {
        m_error = "The program ended before the secret store answered.";
        return std::nullopt;
    }
    const bool key_file = QFileInfo::exists(m_fallback);
    if (answer == SecretStoreEntry::Answer::Found) {
        const QByteArray key = QByteArray::fromBase64(stored);
        if (key.size() == KEY_BYTES) {
            // Another data folder of this user may have been protected with
            // the key file while the store was out of reach.
            if (key_file) {
                // A key file holding a different key is kept for reading only.
                if (auto other = FileKeyStore(m_fallback).key(); other && *other != key)
                    m_reading.push_back(*other);
            }
            return m_key = key;
        }
        // An invalid stored key then falls through like an unreachable store, not like NotFound,
        // so no new key is written over that entry.
        why = "the key in the secret store is not a valid key";
    }
    // An existing key file wins over making anything new, whatever the store answered.
    if (key_file) return from_key_file();
    if (answer != SecretStoreEntry::Answer::NotFound) {
        // This holds only if note_protected_values() came before the first key(); once noted, an
        // unreachable store yields no key rather than a new file.
        if (!m_protected_values && from_key_file()) return m_key;
        m_unreachable = true;
        // m_error may already carry the key file's own error; trimmed() drops the trailing space
        // when it is empty.
        m_error = ("The secret store could not be used (" + why + "). " + m_error).trimmed();
        return std::nullopt;
    }
    const QByteArray key = fresh_key();
    // A fresh key is used only once the store has accepted it.
    if (m_entry->write(key.toBase64(), &why)) return m_key = key;
    // The store holds no key and takes none: a key file of our own.
    return from_key_file();
}

// ------------------------------------------------------------------ protector

PasswordProtector::PasswordProtector(std::shared_ptr<KeyStore> store) : m_store(std::move(store)) {}

bool PasswordProtector::is_protected(const std::string& stored) {
    return stored.rfind(PROTECTED_PREFIX, 0) == 0;
}

std::optional<QByteArray> PasswordProtector::key() {
    if (!m_key && m_store) {
        // A failed key() leaves m_key empty, so the store is asked again on the next call; reading
        // keys are taken only together with a key.
        m_key = m_store->key();
        if (m_key) m_reading = m_store->reading_keys();
    }
    return m_key;
}

std::string PasswordProtector::protect(const std::string& plain) {
    if (plain.empty()) return plain;
    const auto k = key();
    if (!k || !sodium_ready()) {
        const QString why = m_store ? m_store->last_error() : QString();
        throw StorageError("Passwords cannot be stored safely: no key for protecting them. " +
                           why.toStdString());
    }
    // Room for the 24-byte nonce, a ciphertext as long as the text and the 16-byte tag. Example: a
    // 5-byte password gives 45 bytes, 60 base64 characters, 67 with the prefix.
    QByteArray out(NONCE_BYTES + int(plain.size()) + crypto_aead_xchacha20poly1305_ietf_ABYTES,
                   '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    // A new random nonce for each value, kept in front of the ciphertext, where decrypt() reads it
    // back.
    randombytes_buf(nonce, NONCE_BYTES);
    unsigned long long cipher_len = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        nonce + NONCE_BYTES, &cipher_len, reinterpret_cast<const unsigned char*>(plain.data()),
        plain.size(), nullptr, 0, nullptr, nonce,
        reinterpret_cast<const unsigned char*>(k->constData()));
    out.resize(NONCE_BYTES + int(cipher_len));
    return PROTECTED_PREFIX + out.toBase64().toStdString();
}

bool PasswordProtector::has_key() {
    return key() && sodium_ready();
}

QString PasswordProtector::key_problem() const {
    return m_store ? m_store->last_error() : QString("No key store is set.");
}

std::string PasswordProtector::reveal(const std::string& stored) {
    return try_reveal(stored).value_or(std::string());
}

std::optional<std::string> PasswordProtector::try_reveal(const std::string& stored) {
    if (!is_protected(stored)) return stored;
    // Told before the first key() so that SystemKeyStore makes no key file in place of an
    // unreachable store that may hold this value's key.
    if (m_store && !m_key) m_store->note_protected_values();
    const auto k = key();
    if (!k || !sodium_ready()) return std::nullopt;
    if (auto plain = decrypt(stored, *k)) return plain;
    // Keys the store reports for reading only, tried after the main key.
    for (const QByteArray& other : m_reading) {
        if (auto plain = decrypt(stored, other)) return plain;
    }
    return std::nullopt;
}

std::optional<std::string> PasswordProtector::decrypt(const std::string& stored,
                                                      const QByteArray& k) {
    const QByteArray raw = QByteArray::fromBase64(
        QByteArray::fromStdString(stored.substr(std::char_traits<char>::length(PROTECTED_PREFIX))));
    const int abytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
    // Anything shorter than a nonce plus a tag cannot be a value protect() wrote; the check also
    // keeps the size of plain from going negative.
    if (raw.size() < NONCE_BYTES + abytes) return std::nullopt;
    const auto* nonce = reinterpret_cast<const unsigned char*>(raw.constData());
    std::string plain(raw.size() - NONCE_BYTES - abytes, '\0');
    unsigned long long plain_len = 0;
    // Failure means a wrong key or altered bytes; the caller then tries the next key.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(plain.data()), &plain_len, nullptr,
            nonce + NONCE_BYTES, raw.size() - NONCE_BYTES, nullptr, 0, nonce,
            reinterpret_cast<const unsigned char*>(k.constData())) != 0) {
        return std::nullopt;
    }
    plain.resize(plain_len);
    return plain;
}

}  // namespace quorvik
