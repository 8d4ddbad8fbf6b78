/*
 * Exercises how Storage keeps passwords in the saved config. PasswordProtector turns plain values
 * into "enc:v1:" text under a key from a key store, and turns them back. Storage applies it to the
 * profile password, each website profile's password and each profile's platform password, both in
 * the state file and in the profile.json copy that save_profile writes. Each test writes a config
 * into a TempBase folder, builds Storage, and calls load_app_config before save_app_config, then
 * reads the files back. SystemKeyStore tries a secret store and falls back to a key file, while
 * take_notices and take_password_warning collect messages for the user.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "core/storage.h"
#include "support/temp_dirs.h"

using namespace quorvik;
using quorvik::test::TempBase;

// Plain values already in the file are read as they are and only rewritten in protected form by
// the next save; each of the three kinds of password field is checked.
TEST(PasswordProtection, PlainValuesAreProtectedAtNextSaveAndReadBackPlain) {
    TempBase dir;
    dir.write_json("data/config.json", Json::parse(R"({"profile": {"password": "hunter2"},
                                   "website_profiles": [{"site_url": "https://w.test", "password": "wp"}],
                                   "profiles": [{"name": "P", "platform_password": "pp"}]})"));
    Storage storage(StoragePaths::under(dir.base()),
                    std::make_shared<PasswordProtector>(dir.key_store()));
    Json state = storage.load_app_config();
    EXPECT_EQ(state["profile"]["password"], "hunter2");
    EXPECT_EQ(dir.read_json("data/config.json")["profile"]["password"],
              "hunter2");  // not yet saved

    storage.save_app_config(state);
    const QByteArray file = dir.read("data/config.json");
    // The short secrets are searched with their quotes, so only a whole JSON string of that value
    // counts, not letters inside the protected text.
    for (const char* secret : {"hunter2", "\"wp\"", "\"pp\""}) {
        EXPECT_FALSE(file.contains(secret)) << secret;
    }
    const Json raw = Json::parse(file.toStdString());
    for (const Json& v : {raw["profile"]["password"], raw["website_profiles"][0]["password"],
                          raw["profiles"][0]["platform_password"]}) {
        // rfind with start 0 checks only position 0, which makes it a starts-with test.
        EXPECT_EQ(v.get<std::string>().rfind("enc:v1:", 0), 0u) << v;
    }
    state = storage.load_app_config();
    EXPECT_EQ(state["profile"]["password"], "hunter2");
    EXPECT_EQ(state["website_profiles"][0]["password"], "wp");
    EXPECT_EQ(state["profiles"][0]["platform_password"], "pp");

    // The legacy mirror is protected too.
    storage.save_profile(state["profile"]);
    EXPECT_FALSE(dir.read("data/profile.json").contains("hunter2"));

    // The key file lives outside the data folder and only its owner reads it.
    EXPECT_FALSE(dir.key_file().startsWith(dir.data()));
    const auto perms = QFile::permissions(dir.key_file());
    EXPECT_TRUE(perms & QFileDevice::ReadOwner);
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Owner read must be set, and no group or other bit at all.
    EXPECT_FALSE(perms & others);
}

// A value protected under one key reveals as empty under another rather than failing, and every
// damaged form below reveals as empty too.
TEST(PasswordProtection, ValueUnderAnotherKeyReadsEmpty) {
    TempBase a, b;
    PasswordProtector mine(a.key_store());
    PasswordProtector other(b.key_store());
    const std::string stored = mine.protect("s3cret \xc3\xa9");
    EXPECT_EQ(mine.reveal(stored), "s3cret \xc3\xa9");
    EXPECT_EQ(other.reveal(stored), "");
    // Two saves of one value differ (fresh nonce), both read back.
    EXPECT_NE(mine.protect("x"), mine.protect("x"));
    // An empty password stays empty, with no prefix.
    EXPECT_EQ(mine.protect(""), "");

    struct Case {
        std::string stored;
        std::string plain;
    };
    // The cases are the prefix alone, text that is not base64, decoded data too short, and the
    // real value cut by four characters. A value without the prefix is taken as plain and returned
    // unchanged.
    const Case hostile[] = {{"enc:v1:", ""},
                            {"enc:v1:!!!notbase64", ""},
                            {"enc:v1:AAAA", ""},
                            {stored.substr(0, stored.size() - 4), ""},
                            {"plain", "plain"}};
    for (const auto& c : hostile) EXPECT_EQ(mine.reveal(c.stored), c.plain) << c.stored;
}

TEST(PasswordProtection, NoKeyMeansNoSaveInTheClear) {
    TempBase dir;
    dir.write("blocker", "x");
    // blocker is a file, so no key can be created at blocker/key. protect then throws StorageError
    // rather than returning the password unprotected, and reveal gives empty.
    PasswordProtector p(std::make_shared<FileKeyStore>(dir.base() + "/blocker/key"));
    EXPECT_THROW(p.protect("pw"), StorageError);
    EXPECT_EQ(p.reveal("enc:v1:AAAA"), "");
}

namespace {

// The secret store out of reach, as in a session without a bus.
std::shared_ptr<SystemKeyStore> unreachable_store(const QString& key_file) {
    // qputenv changes the environment of the whole test process, so later stores in the same test
    // also see this setting.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    return std::make_shared<SystemKeyStore>(key_file);
}

}  // namespace

// The first block protects and saves under store.key outside the folder. The folder's key file is
// never made, so the next Storage, with the store out of reach, can read none of the passwords.
TEST(PasswordProtection, StoreOutOfReachKeepsStoredPasswordsAndSavesTheRest) {
    TempBase dir;
    const QString store_key = dir.base() + "/../store.key";  // stands for the key in the store
    const Json with_passwords = Json::parse(R"({"profile": {"password": "brand-pw"},
        "website_profiles": [{"site_url": "https://w.test", "password": "wp"}],
        "profiles": [{"name": "P1", "platform_password": "p1"},
                     {"name": "P2", "platform_password": "p2"}]})");
    {
        dir.write_json("data/config.json", with_passwords);
        Storage first(
            StoragePaths::under(dir.base()),
            std::make_shared<PasswordProtector>(std::make_shared<FileKeyStore>(store_key)));
        const Json loaded = first.load_app_config();
        first.save_app_config(loaded);
        first.save_profile(loaded["profile"]);
    }
    // Snapshots of both files in protected form, to compare with the files after later saves.
    const Json before = dir.read_json("data/config.json");
    const Json mirror_before = dir.read_json("data/profile.json");

    auto system = unreachable_store(dir.key_file());
    Storage storage(StoragePaths::under(dir.base()), std::make_shared<PasswordProtector>(system));
    Json state = storage.load_app_config();
    // Unreadable passwords load as empty, and the single notice tells the user why.
    EXPECT_EQ(state["profile"]["password"], "");
    EXPECT_EQ(state["profiles"][1]["platform_password"], "");
    EXPECT_TRUE(system->unreachable());
    EXPECT_TRUE(storage.passwords_unavailable());
    const QStringList notices = storage.take_notices();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].startsWith("Saved passwords are unavailable this session."));

    // Saves write the stored values back exactly, never empty.
    storage.save_app_config(state);
    storage.save_profile(state["profile"]);
    EXPECT_EQ(dir.read_json("data/config.json"), before);
    // profile.json is expected to hold the config's protected value rather than its own earlier
    // one. Protecting twice gives different text, so matching text shows the stored value was
    // copied over, not protected afresh.
    Json mirror_expected = mirror_before;  // the same password, as the state file holds it
    mirror_expected["password"] = before["profile"]["password"];
    EXPECT_EQ(dir.read_json("data/profile.json"), mirror_expected);
    EXPECT_FALSE(QFile::exists(dir.key_file()));  // no key made up in the store's place
    EXPECT_EQ(storage.take_password_warning(), "");

    // A typed password cannot be protected: everything else is saved, the
    // stored value stays, and the warning comes once.
    state["profile"]["password"] = "typed";
    state["seo"]["primary_keyword"] = "saved anyway";
    // Removing P1 moves P2 from index 1 to 0, and its stored value must follow it, not the
    // position.
    state["profiles"].erase(state["profiles"].begin());  // P2 keeps its own value
    storage.save_app_config(state);
    storage.save_profile(state["profile"]);
    const Json after = dir.read_json("data/config.json");
    EXPECT_EQ(after["seo"]["primary_keyword"], "saved anyway");
    // The typed password cannot be protected without a key, so the old protected value stays in
    // both files and the typed text never reaches disk.
    EXPECT_EQ(after["profile"]["password"], before["profile"]["password"]);
    EXPECT_EQ(dir.read_json("data/profile.json")["password"], before["profile"]["password"]);
    ASSERT_EQ(after["profiles"].size(), 1u);
    EXPECT_EQ(after["profiles"][0]["platform_password"],
              before["profiles"][1]["platform_password"]);
    EXPECT_FALSE(dir.read("data/config.json").contains("typed"));
    EXPECT_TRUE(storage.take_password_warning().startsWith("A password could not be saved:"));
    // The warning is handed over once; the next call returns empty.
    EXPECT_EQ(storage.take_password_warning(), "");

    // With the key back, every password is there.
    Storage later(StoragePaths::under(dir.base()),
                  std::make_shared<PasswordProtector>(std::make_shared<FileKeyStore>(store_key)));
    // Back under store.key, the original passwords return, since the typed one was never written.
    const Json back = later.load_app_config();
    EXPECT_EQ(back["profile"]["password"], "brand-pw");
    EXPECT_EQ(back["website_profiles"][0]["password"], "wp");
    EXPECT_EQ(back["profiles"][0]["platform_password"], "p2");
    EXPECT_TRUE(later.take_notices().isEmpty());
}

// With the store out of reach, an existing key file in the folder opens values it protected, and
// the store is not reported unreachable.
TEST(PasswordProtection, StoreOutOfReachUsesAnExistingKeyFile) {
    TempBase dir;
    PasswordProtector with_file(dir.key_store());
    const std::string stored = with_file.protect("pw");
    auto system = unreachable_store(dir.key_file());
    PasswordProtector p(system);
    EXPECT_EQ(p.reveal(stored), "pw");
    EXPECT_FALSE(system->unreachable());
}

// With the store out of reach and no protected values yet, a key file is made, and the plain
// passwords are protected under it at save.
TEST(PasswordProtection, StoreOutOfReachWithNothingProtectedMakesAKeyFile) {
    TempBase dir;
    dir.write_json("data/config.json", Json::parse(R"({"profile": {"password": "plain-pw"},
        "profiles": [{"name": "P", "platform_password": "pp"}]})"));
    {
        auto system = unreachable_store(dir.key_file());
        Storage storage(StoragePaths::under(dir.base()),
                        std::make_shared<PasswordProtector>(system));
        Json state = storage.load_app_config();
        EXPECT_EQ(state["profile"]["password"], "plain-pw");
        storage.save_app_config(state);
        storage.save_profile(state["profile"]);
        EXPECT_FALSE(system->unreachable());
        EXPECT_EQ(storage.take_password_warning(), "");
        EXPECT_TRUE(storage.take_notices().isEmpty());
    }
    for (const char* file : {"data/config.json", "data/profile.json"}) {
        const QByteArray text = dir.read(file);
        EXPECT_FALSE(text.contains("plain-pw")) << file;
        EXPECT_FALSE(text.contains("\"pp\"")) << file;
    }
    const auto perms = QFile::permissions(dir.key_file());  // 0600
    EXPECT_TRUE(perms.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // 0x0077 covers the group and other permission bits, so none may be set.
    EXPECT_EQ(perms & 0x0077, 0);

    // The next start without a store reads them with that key file.
    Storage next(StoragePaths::under(dir.base()),
                 std::make_shared<PasswordProtector>(unreachable_store(dir.key_file())));
    // A later Storage, still without the store, reads both values through that key file and raises
    // no notice.
    const Json back = next.load_app_config();
    EXPECT_EQ(back["profile"]["password"], "plain-pw");
    EXPECT_EQ(back["profiles"][0]["platform_password"], "pp");
    EXPECT_TRUE(next.take_notices().isEmpty());
}

// Here one value is protected under a key the folder never held, so no key file is made. That
// value is written back unchanged, the plain password stays plain, and a warning is given while
// the rest of the config is saved.
TEST(PasswordProtection, StoreOutOfReachWithAForeignValueMakesNoKey) {
    TempBase other;
    const std::string foreign = PasswordProtector(other.key_store()).protect("theirs");
    TempBase dir;
    Json config = Json::parse(R"({"profile": {"password": "plain-pw"}})");
    config["profiles"] = Json::array({Json{{"name", "P"}, {"platform_password", foreign}}});
    dir.write_json("data/config.json", config);

    auto system = unreachable_store(dir.key_file());
    Storage storage(StoragePaths::under(dir.base()), std::make_shared<PasswordProtector>(system));
    Json state = storage.load_app_config();
    EXPECT_EQ(state["profile"]["password"], "plain-pw");  // not lost, not made empty
    EXPECT_EQ(state["profiles"][0]["platform_password"], "");
    EXPECT_TRUE(system->unreachable());
    EXPECT_EQ(storage.take_notices().size(), 1);
    state["seo"]["excerpt"] = "saved";
    storage.save_app_config(state);
    const Json file = dir.read_json("data/config.json");
    EXPECT_EQ(file["seo"]["excerpt"], "saved");
    EXPECT_EQ(file["profile"]["password"], "plain-pw");
    EXPECT_EQ(file["profiles"][0]["platform_password"], foreign);  // byte for byte
    EXPECT_FALSE(QFile::exists(dir.key_file()));
    EXPECT_FALSE(storage.take_password_warning().isEmpty());
}

namespace {

// A secret store that answers as the test says, standing in for the Secret
// Service, which no test session has.
class AnsweringStore : public SecretStoreEntry {
  public:
    explicit AnsweringStore(std::optional<QByteArray> key) : m_key(std::move(key)) {}
    // Hands back the key base64-encoded, or NotFound before any key is held.
    Answer read(QByteArray* data, QString*) override {
        if (!m_key) return Answer::NotFound;
        *data = m_key->toBase64();
        return Answer::Found;
    }
    // Keeps the decoded key so later reads from the same store see it.
    bool write(const QByteArray& data, QString*) override {
        m_key = QByteArray::fromBase64(data);
        return true;
    }

  private:
    // Stays empty until write is called when the store is built with nullopt.
    std::optional<QByteArray> m_key;
};

}  // namespace

// Two values sit under two keys: one under the folder's key file, one under a key created in the
// answering store, whose SystemKeyStore points at none.key, which is never written. Storage with
// both reads both. A new value is then protected under the store key alone, which the key file
// cannot open.
TEST(PasswordProtection, StoreKeyAndKeyFileBothReadAndNewValuesGoUnderTheStoreKey) {
    TempBase dir;
    // The key file protected this folder while the store was out of reach.
    const std::string under_file = PasswordProtector(dir.key_store()).protect("file-pw");
    auto store = std::make_shared<AnsweringStore>(std::nullopt);
    const std::string under_store =
        PasswordProtector(std::make_shared<SystemKeyStore>(dir.base() + "/../none.key", store))
            .protect("store-pw");

    Json config = Json::parse(R"({"profile": {}})");
    config["profile"]["password"] = under_file;
    config["profiles"] = Json::array({Json{{"name", "P"}, {"platform_password", under_store}}});
    dir.write_json("data/config.json", config);

    Storage storage(StoragePaths::under(dir.base()),
                    std::make_shared<PasswordProtector>(
                        std::make_shared<SystemKeyStore>(dir.key_file(), store)));
    Json state = storage.load_app_config();
    EXPECT_EQ(state["profile"]["password"], "file-pw");
    EXPECT_EQ(state["profiles"][0]["platform_password"], "store-pw");
    EXPECT_TRUE(storage.take_notices().isEmpty());

    state["profile"]["password"] = "new-pw";
    storage.save_app_config(state);
    const std::string saved = dir.read_json("data/config.json")["profile"]["password"];
    PasswordProtector store_only(
        std::make_shared<SystemKeyStore>(dir.base() + "/../none.key", store));
    EXPECT_EQ(store_only.reveal(saved), "new-pw");
    EXPECT_EQ(PasswordProtector(dir.key_store()).reveal(saved), "");
}
