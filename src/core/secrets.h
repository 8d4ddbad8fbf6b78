#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <string>

namespace quorvik {

// Source of the 32-byte key that protects stored passwords.
class KeyStore {
  public:
    virtual ~KeyStore() = default;
    // The key, created on first use; nullopt when no key can be had.
    virtual std::optional<QByteArray> key() = 0;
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

// The user's secret store (Secret Service on Linux). A key file in the
// user's configuration folder (never in the data folder) serves where one
// exists, and is made only when the store holds no key and refuses a new one.
// A store that cannot be reached gives no key for this session; asked once.
class SystemKeyStore : public KeyStore {
  public:
    explicit SystemKeyStore(QString fallback_key_file);
    std::optional<QByteArray> key() override;
    QString last_error() const override { return m_error; }
    // The store did not answer and there was no key file.
    bool unreachable() const { return m_unreachable; }

  private:
    QString m_fallback;
    QString m_error;
    std::optional<QByteArray> m_key;
    bool m_tried = false;
    bool m_unreachable = false;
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
    std::shared_ptr<KeyStore> m_store;
    std::optional<QByteArray> m_key;
};

}  // namespace quorvik
