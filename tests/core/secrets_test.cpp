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
