#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvik {

// Source of the 32-byte key that protects stored passwords.
class KeyStore {
  public:
    virtual ~KeyStore() = default;
    // The key, created on first use; nullopt when no key can be had.
    virtual std::optional<QByteArray> key() = 0;
    // Further keys that only read: a value protected under one of them is
    // read, while new values are protected under key().
    virtual std::vector<QByteArray> reading_keys() { return {}; }
    // Protected values are stored already. A key that cannot be had now may
    // be the one that reads them, so none is made in its place.
    virtual void note_protected_values() {}
    // Why the last key() failed, for the user.
    virtual QString last_error() const { return {}; }
};

// A key file of mode 0600, created on first use.
class FileKeyStore : public KeyStore {
  public:
    explicit FileKeyStore(QString path);
    std::optional<QByteArray> key() override;
    QString last_error() const override { return m_error; }
    const QString& path() const { return m_path; }

  private:
    QString m_path;
    QString m_error;
};

// The one entry that SystemKeyStore keeps in the user's secret store.
class SecretStoreEntry {
  public:
    // Interrupted: the program is ending and stopped waiting for the answer.
    enum class Answer { Found, NotFound, Unreachable, Interrupted };
    virtual ~SecretStoreEntry() = default;
    // `why` gets the store's own words when it is not Found.
    virtual Answer read(QByteArray* data, QString* why) = 0;
    virtual bool write(const QByteArray& data, QString* why) = 0;
};

// The entry in the Secret Service, through QtKeychain.
std::shared_ptr<SecretStoreEntry> keychain_entry();

// The user's secret store (Secret Service on Linux), with a key file in the
// user's configuration folder (never in the data folder) beside it. Keys
// belong to the user, not to one data folder, so where both exist each value
// is read with whichever opens it and new values go under the store's key.
// A key file is made when the store holds no key and refuses a new one, or
// when the store cannot be reached and no protected value is stored yet.
// Otherwise an unreachable store gives no key for this session; asked once.
class SystemKeyStore : public KeyStore {
  public:
    explicit SystemKeyStore(QString fallback_key_file,
                            std::shared_ptr<SecretStoreEntry> entry = keychain_entry());
    std::optional<QByteArray> key() override;
    std::vector<QByteArray> reading_keys() override { return m_reading; }
    void note_protected_values() override { m_protected_values = true; }
    QString last_error() const override { return m_error; }
    // The store did not answer and no key file could stand in.
    bool unreachable() const { return m_unreachable; }

  private:
    std::optional<QByteArray> from_key_file();
    QString m_fallback;
    std::shared_ptr<SecretStoreEntry> m_entry;
    QString m_error;
    std::optional<QByteArray> m_key;
    std::vector<QByteArray> m_reading;
    bool m_tried = false;
    bool m_unreachable = false;
    bool m_protected_values = false;
};

// The default key file location: the user's configuration folder.
QString default_key_file_path();

inline constexpr const char* PROTECTED_PREFIX = "enc:v1:";

// Turns passwords into "enc:v1:" + base64(nonce | ciphertext) and back.
class PasswordProtector {
  public:
    explicit PasswordProtector(std::shared_ptr<KeyStore> store);

    static bool is_protected(const std::string& stored);
    // Empty stays empty. Throws StorageError when no key can be had, so a
    // password is never written in the clear.
    std::string protect(const std::string& plain);
    // Plain text passes unchanged; a value that cannot be decrypted is empty.
    std::string reveal(const std::string& stored);
    // As reveal, but nullopt when a protected value cannot be decrypted.
    std::optional<std::string> try_reveal(const std::string& stored);
    // Whether a key can be had; asks the store on first use.
    bool has_key();
    // Why there is no key, for the user.
    QString key_problem() const;

  private:
    std::optional<QByteArray> key();
    static std::optional<std::string> decrypt(const std::string& stored, const QByteArray& key);
    std::shared_ptr<KeyStore> m_store;
    std::optional<QByteArray> m_key;
    std::vector<QByteArray> m_reading;
};

}  // namespace quorvik
