#include <gtest/gtest.h>

#include <QFile>

#include "core/storage.h"
#include "support/temp_dirs.h"

using namespace quorvik;
using quorvik::test::TempBase;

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
    for (const char* secret : {"hunter2", "\"wp\"", "\"pp\""}) {
        EXPECT_FALSE(file.contains(secret)) << secret;
    }
    const Json raw = Json::parse(file.toStdString());
    for (const Json& v : {raw["profile"]["password"], raw["website_profiles"][0]["password"],
                          raw["profiles"][0]["platform_password"]}) {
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
    EXPECT_FALSE(perms & others);
}

TEST(PasswordProtection, ValueUnderAnotherKeyReadsEmpty) {
    TempBase a, b;
    PasswordProtector mine(a.key_store());
    PasswordProtector other(b.key_store());
    const std::string stored = mine.protect("s3cret \xc3\xa9");
    EXPECT_EQ(mine.reveal(stored), "s3cret \xc3\xa9");
    EXPECT_EQ(other.reveal(stored), "");
    // Two saves of one value differ (fresh nonce), both read back.
    EXPECT_NE(mine.protect("x"), mine.protect("x"));
    EXPECT_EQ(mine.protect(""), "");

    struct Case {
        std::string stored;
        std::string plain;
    };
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
    PasswordProtector p(std::make_shared<FileKeyStore>(dir.base() + "/blocker/key"));
    EXPECT_THROW(p.protect("pw"), StorageError);
    EXPECT_EQ(p.reveal("enc:v1:AAAA"), "");
}

namespace {

// The secret store out of reach, as in a session without a bus.
std::shared_ptr<SystemKeyStore> unreachable_store(const QString& key_file) {
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    return std::make_shared<SystemKeyStore>(key_file);
}

}  // namespace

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
    const Json before = dir.read_json("data/config.json");
    const Json mirror_before = dir.read_json("data/profile.json");

    auto system = unreachable_store(dir.key_file());
    Storage storage(StoragePaths::under(dir.base()), std::make_shared<PasswordProtector>(system));
    Json state = storage.load_app_config();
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
    Json mirror_expected = mirror_before;  // the same password, as the state file holds it
    mirror_expected["password"] = before["profile"]["password"];
    EXPECT_EQ(dir.read_json("data/profile.json"), mirror_expected);
    EXPECT_FALSE(QFile::exists(dir.key_file()));  // no key made up in the store's place
    EXPECT_EQ(storage.take_password_warning(), "");

    // A typed password cannot be protected: everything else is saved, the
    // stored value stays, and the warning comes once.
    state["profile"]["password"] = "typed";
    state["seo"]["primary_keyword"] = "saved anyway";
    state["profiles"].erase(state["profiles"].begin());  // P2 keeps its own value
    storage.save_app_config(state);
    storage.save_profile(state["profile"]);
    const Json after = dir.read_json("data/config.json");
    EXPECT_EQ(after["seo"]["primary_keyword"], "saved anyway");
    EXPECT_EQ(after["profile"]["password"], before["profile"]["password"]);
    EXPECT_EQ(dir.read_json("data/profile.json")["password"], before["profile"]["password"]);
    ASSERT_EQ(after["profiles"].size(), 1u);
    EXPECT_EQ(after["profiles"][0]["platform_password"],
              before["profiles"][1]["platform_password"]);
    EXPECT_FALSE(dir.read("data/config.json").contains("typed"));
    EXPECT_TRUE(storage.take_password_warning().startsWith("A password could not be saved:"));
    EXPECT_EQ(storage.take_password_warning(), "");

    // With the key back, every password is there.
    Storage later(StoragePaths::under(dir.base()),
                  std::make_shared<PasswordProtector>(std::make_shared<FileKeyStore>(store_key)));
    const Json back = later.load_app_config();
    EXPECT_EQ(back["profile"]["password"], "brand-pw");
    EXPECT_EQ(back["website_profiles"][0]["password"], "wp");
    EXPECT_EQ(back["profiles"][0]["platform_password"], "p2");
    EXPECT_TRUE(later.take_notices().isEmpty());
}

TEST(PasswordProtection, StoreOutOfReachUsesAnExistingKeyFile) {
    TempBase dir;
    PasswordProtector with_file(dir.key_store());
    const std::string stored = with_file.protect("pw");
    auto system = unreachable_store(dir.key_file());
    PasswordProtector p(system);
    EXPECT_EQ(p.reveal(stored), "pw");
    EXPECT_FALSE(system->unreachable());
}

TEST(PasswordProtection, PlainPasswordWithoutAKeyStaysAsItWas) {
    TempBase dir;
    dir.write_json("data/config.json", Json::parse(R"({"profile": {"password": "plain-pw"}})"));
    Storage storage(StoragePaths::under(dir.base()),
                    std::make_shared<PasswordProtector>(unreachable_store(dir.key_file())));
    Json state = storage.load_app_config();
    EXPECT_EQ(state["profile"]["password"], "plain-pw");
    state["seo"]["excerpt"] = "saved";
    storage.save_app_config(state);
    const Json file = dir.read_json("data/config.json");
    EXPECT_EQ(file["profile"]["password"], "plain-pw");  // not lost, not made empty
    EXPECT_EQ(file["seo"]["excerpt"], "saved");
    EXPECT_FALSE(storage.take_password_warning().isEmpty());
}
