/*
 * Checks how the key of an archive member is made from a printf-like format, and how the cipher
 * keys are replaced. A base text is adjusted character by character into a format, the format is
 * parsed once, and the parsed form then prints a 64-bit hash into the key. Parsed formats are
 * compared with the C library's own output. The cipher keys are shared state outside the tests, so
 * the fixture puts the former ones back after each of its tests.
 */
#include "data/archive_key_format.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "data/archive.h"
#include "data/cipher_keys.h"
#include "tests/data/archive_test_support.h"
#include "tests/data/test_bytes.h"

namespace {

// The base whose adjustment gives the format.
std::string BaseOf(const std::string& format) {
    std::string base(format);
    // Undoes the adjustment in advance: characters at even places go up by 1 and those at odd
    // places by 2. So "%s" becomes "&u", which adjusts back to "%s".
    for (std::size_t i = 0; i < base.size(); ++i) base[i] = static_cast<char>(base[i] + (i % 2 == 0 ? 1 : 2));
    return base;
}

// What the C library makes of the format ("ll" written for "I64" and "j").
std::string Printf(const std::string& format, std::uint64_t value) {
    std::string library = format;
    for (const char* length : {"I64", "j"}) {
        const std::size_t at = library.find(length);
        // Only the first match is replaced, which is enough because a valid format has a single
        // conversion. A "j" in the literal text would be replaced too, so the test formats must
        // not have one.
        if (at != std::string::npos) library.replace(at, std::string(length).size(), "ll");
    }
    char text[2048];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The output is cut at 2047 characters. The widest field in the formats used here is 30, so
    // nothing is lost.
    std::snprintf(text, sizeof(text), library.c_str(), value);
#pragma GCC diagnostic pop
    return text;
}

TEST(ArchiveKeyFormat, TheBuiltInBaseAdjustsToItsFormat) {
    EXPECT_EQ(ArchiveKeyFormat::AdjustBase(CipherKeySettings{}.archiveMemberKeyBase), "Kettle%016llXmember");
    EXPECT_EQ(ArchiveMemberKey(0x66B9865C03A0DF9F), "Kettle66B9865C03A0DF9Fmember");
    // Short hashes are padded with zeros to 16 digits: the six digits 67DF9B get ten zeros in
    // front, so the key's length does not depend on the hash.
    EXPECT_EQ(ArchiveMemberKey(0x67DF9B), "Kettle000000000067DF9Bmember");
}

TEST(ArchiveKeyFormat, FormatsAsTheCLibraryDoes) {
    const char* formats[] = {
        "Kettle%016llXmember", "%lld", "%lli", "%llu", "%llo", "%llx", "%llX", "%+lld", "% lld", "%+ lld",
        "%#llo", "%#llx", "%#llX", "%-20llu|", "%20lld", "%020lld", "%-020lld|", "%.0llx", "%.0lld", "%#.0llo",
        "%.30lld", "%025.20lld", "%#30.25llx", "100%% %I64u %%", "%jd", "%0+-#8llX!", "a%%b%lldc%%d",
    };
    // The values sit where printing changes: 0 prints no digits under a precision of 0, except
    // that "#" with octal still gives one, and 0x8000000000000000 is the most negative signed
    // number, whose magnitude does not fit a signed 64-bit integer.
    const std::uint64_t values[] = {0, 1, 7, 255, 0x7FFFFFFFFFFFFFFF, 0x8000000000000000, 0xFFFFFFFFFFFFFFFF,
                                    0x66B9865C03A0DF9F};
    for (const char* format : formats) {
        const auto parsed = ArchiveKeyFormat::Parse(format);
        ASSERT_TRUE(parsed) << format;
        for (std::uint64_t value : values) EXPECT_EQ(parsed->Format(value), Printf(format, value)) << format;
    }
}

TEST(ArchiveKeyFormat, RefusesEveryOtherForm) {
    // The format gets exactly one 64-bit value. A second conversion, a field taken from an
    // argument or another length would read something that was not passed.
    const char* formats[] = {
        "Kettle",          // no conversion
        "%lld%lld",        // two
        "%lldx%llx",       // two, apart
        "%s", "%lls", "%n", "%lln", "%p", "%llf",  // other conversions
        "%d", "%ld", "%hhd", "%zd", "%I32d", "%L",  // other lengths
        "%*lld", "%.*lld",  // fields from arguments
        "%ll", "%", "abc%", "%lld%",  // cut short, a stray "%"
        "%2000lld", "%.2000lld",      // fields beyond the largest
        "%'lld", "%1$lld",           // flags and positions of other libraries
    };
    for (const char* format : formats) EXPECT_FALSE(ArchiveKeyFormat::Parse(format)) << format;
}

TEST(ArchiveKeyFormat, BasesMustBePrintable) {
    EXPECT_TRUE(ArchiveKeyFormat::FromBase(BaseOf("K%016llX")));
    EXPECT_FALSE(ArchiveKeyFormat::FromBase(""));
    EXPECT_FALSE(ArchiveKeyFormat::FromBase(std::string("K\x01") + BaseOf("%lld").substr(2)));
    // The two bytes in front keep the rest at even and odd places as before, so the conversion
    // would still adjust to "%lld".
    EXPECT_FALSE(ArchiveKeyFormat::FromBase("\x82\xA0" + BaseOf("%lld")));
}

class CipherKeySettingsTest : public ::testing::Test {
protected:
    // Runs even if a fatal assertion ended the test early, so changed keys do not reach later
    // tests.
    void TearDown() override { SetCipherKeys(kept); }
    // A copy taken when the fixture is built, before the test body changes anything.
    const CipherKeySettings kept = GetCipherKeys();
};

// Each refused key keeps its former value while the other keys, all valid,
// take their new ones.
TEST_F(CipherKeySettingsTest, ARefusedKeyKeepsItsFormerValue) {
    struct Case {
        const char* name;
        void (*refuse)(CipherKeySettings&);
        // Names the one field that must keep its former value, so a single loop can check the
        // three keys.
        std::string CipherKeySettings::*refused;
    };
    const Case cases[] = {
        {"empty sealed-stream key", [](CipherKeySettings& k) { k.sealDefaultKey.clear(); },
         &CipherKeySettings::sealDefaultKey},
        {"empty index key", [](CipherKeySettings& k) { k.archiveIndexKey.clear(); },
         &CipherKeySettings::archiveIndexKey},
        {"empty member-key base", [](CipherKeySettings& k) { k.archiveMemberKeyBase.clear(); },
         &CipherKeySettings::archiveMemberKeyBase},
        {"base without a conversion", [](CipherKeySettings& k) { k.archiveMemberKeyBase = BaseOf("NoConversionHere"); },
         &CipherKeySettings::archiveMemberKeyBase},
        {"base with two conversions", [](CipherKeySettings& k) { k.archiveMemberKeyBase = BaseOf("%lld%lld"); },
         &CipherKeySettings::archiveMemberKeyBase},
        {"base with a text conversion", [](CipherKeySettings& k) { k.archiveMemberKeyBase = BaseOf("%s"); },
         &CipherKeySettings::archiveMemberKeyBase},
        {"base that stores a count", [](CipherKeySettings& k) { k.archiveMemberKeyBase = BaseOf("%n"); },
         &CipherKeySettings::archiveMemberKeyBase},
    };
    CipherKeySettings other;
    other.sealDefaultKey = "OtherSeals";
    other.archiveIndexKey = "AnotherIndexKey";
    other.archiveMemberKeyBase = BaseOf("other-%llu-key");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from the valid set and spoils one key, so the other two must take effect although
        // SetCipherKeys returns false.
        CipherKeySettings keys = other;
        c.refuse(keys);
        EXPECT_FALSE(SetCipherKeys(keys));
        for (auto key : {&CipherKeySettings::sealDefaultKey, &CipherKeySettings::archiveIndexKey,
                         &CipherKeySettings::archiveMemberKeyBase}) {
            EXPECT_EQ(GetCipherKeys().*key, key == c.refused ? kept.*key : other.*key);
        }
        // Checks the key actually produced as well as the stored text: a refused base must leave
        // the former format working, which prints 1 as 16 digits.
        EXPECT_EQ(ArchiveMemberKey(1), c.refused == &CipherKeySettings::archiveMemberKeyBase
                                           ? "Kettle0000000000000001member"
                                           : "other-1-key");
        // Without this the next case would start from the keys of "other", and its refused key
        // would keep that value instead of the one in kept.
        SetCipherKeys(kept);
    }
}

TEST_F(CipherKeySettingsTest, WritersAndReadersUseTheKeysInForce) {
    const std::vector<ArchiveMember> members{{"m.dat", RandomBytes(400, 1)}};
    CipherKeySettings other = kept;
    other.archiveIndexKey = "AnotherIndexKey";
    other.archiveMemberKeyBase = BaseOf("other-%llu-key");
    ASSERT_TRUE(SetCipherKeys(other));
    EXPECT_EQ(ArchiveMemberKey(12), "other-12-key");
    const Bytes written = WriteArchive(kArchiveVersion110, members);
    auto stream = MemoryWith(written);
    auto archive = ref_ptr<KLibArchive>::New();
    ASSERT_EQ(archive->Open(stream.Get()), S_OK);
    EXPECT_EQ(ReadRest(OpenMemberOf(archive.Get(), "m.dat").Get()), members[0].bytes);

    SetCipherKeys(kept);
    auto again = ref_ptr<KLibArchive>::New();
    // The same bytes opened a moment ago, so only the change of keys can make the difference.
    EXPECT_EQ(again->Open(stream.Get()), E_FAIL);  // the index no longer deciphers
}

}  // namespace
