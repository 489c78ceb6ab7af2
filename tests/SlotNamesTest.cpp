// Which slot a GIF file's name picks: the English half, the Czech half when
// no other slot shares it, or the order, without letter case, Czech accents,
// blanks and the marks _ - . ( ).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "Slots.h"

namespace lumaris::test {
namespace {

struct NameRow {
    const char* FileName;      // UTF-8
    std::vector<int> Orders;  // the slots it fits, 1 to 22; none when it names no slot
};

void PrintTo(const NameRow& row, std::ostream* os) { *os << '"' << row.FileName << '"'; }

class SlotsNamedByTest : public ::testing::TestWithParam<NameRow> {};

TEST_P(SlotsNamedByTest, PicksTheSlotsItsNameFits) {
    std::vector<int> orders;
    for (int slot : SlotsNamedBy(GetParam().FileName)) orders.push_back(slot + 1);
    EXPECT_EQ(orders, GetParam().Orders);
}

const NameRow NameRows[] = {
    // Every slot's English half, as a modder would type it.
    {"walk.gif", {1}},
    {"idle1.gif", {2}},
    {"die1.gif", {3}},
    {"die2.gif", {4}},
    {"attack1.gif", {5}},
    {"attack2.gif", {6}},
    {"attack3.gif", {7}},
    {"attackbow.gif", {8}},
    {"attackcrossbow.gif", {9}},
    {"attackthrow.gif", {10}},
    {"gethit.gif", {11}},
    {"pillage.gif", {12}},
    {"stomp.gif", {13}},
    {"cast1.gif", {14}},
    {"cast2.gif", {15}},
    {"blockright.gif", {16}},
    {"blockleft.gif", {17}},
    {"idle2.gif", {18}},
    {"fidget.gif", {19}},
    {"fly.gif", {20}},
    {"takeoff.gif", {21}},
    {"gethitinair.gif", {22}},
    // The English half as the label writes it.
    {"Idle 1.gif", {2}},
    {"Attack Crossbow.gif", {9}},
    {"TakeOff.gif", {21}},
    {"GetHit In Air.gif", {22}},
    {"Block Left.GIF", {17}},
    // Every Czech half no other slot shares, as the label writes it.
    {"Ch\u016Fze.gif", {1}},
    {"\u00DAtok s lukem.gif", {8}},
    {"\u00DAtok s ku\u0161\u00ED.gif", {9}},
    {"\u00DAtok h\u00E1zen\u00ED.gif", {10}},
    {"Dostat z\u00E1sah.gif", {11}},
    {"Loupen\u00ED (bran\u00ED ze zem\u011B).gif", {12}},
    {"Dup\u00E1n\u00ED.gif", {13}},
    {"Vyblokov\u00E1n\u00ED zprava.gif", {16}},
    {"Vyblokov\u00E1n\u00ED zleva.gif", {17}},
    {"Vtrt\u011Bn\u00ED.gif", {19}},
    {"L\u00E9t\u00E1n\u00ED.gif", {20}},
    {"Vzl\u00E9tnut\u00ED.gif", {21}},
    {"Dostat z\u00E1sah ve vzduchu.gif", {22}},
    // Czech halves without their accents, and in capitals.
    {"chuze.gif", {1}},
    {"letani.gif", {20}},
    {"vzletnuti.gif", {21}},
    {"utok_s_lukem.gif", {8}},
    {"loupeni-brani-ze-zeme.gif", {12}},
    {"CH\u016EZE.GIF", {1}},
    {"\u00DATOK S KU\u0160\u00CD.gif", {9}},
    {"L\u00C9T\u00C1N\u00CD.gif", {20}},
    {"VTRT\u011AN\u00CD.gif", {19}},
    {"\u00FAtok s lukem.gif", {8}},
    // The accented letters no label has, in both cases, each standing for its plain letter.
    {"\u010Dast1.gif", {14}},
    {"\u010Cast1.gif", {14}},
    {"\u010Fie1.gif", {3}},
    {"\u010Eie1.gif", {3}},
    {"gethiti\u0148air.gif", {22}},
    {"GETHITI\u0147AIR.gif", {22}},
    {"st\u00F3mp.gif", {13}},
    {"ST\u00D3MP.gif", {13}},
    {"\u0165akeoff.gif", {21}},
    {"\u0164AKEOFF.gif", {21}},
    {"fl\u00FD.gif", {20}},
    {"FL\u00DD.gif", {20}},
    {"chu\u017Ee.gif", {1}},
    {"CHU\u017DE.gif", {1}},
    // Czech halves that several slots share fit them all.
    {"\u00DAtok.gif", {5, 6, 7}},
    {"utok.gif", {5, 6, 7}},
    {"\u00DATOK.GIF", {5, 6, 7}},
    {"Um\u0159en\u00ED.gif", {3, 4}},
    {"UM\u0158EN\u00CD.gif", {3, 4}},
    {"Kouzlen\u00ED.gif", {14, 15}},
    {"St\u00E1n\u00ED na m\u00EDst\u011B.gif", {2, 18}},
    {"stani_na_miste.gif", {2, 18}},
    // Orders, with or without leading zeros.
    {"1.gif", {1}},
    {"01.gif", {1}},
    {"001.gif", {1}},
    {"9.gif", {9}},
    {"14.gif", {14}},
    {"014.gif", {14}},
    {"22.gif", {22}},
    {"0022.gif", {22}},
    {"(01).gif", {1}},
    {"0.gif", {}},
    {"00.gif", {}},
    {"23.gif", {}},
    {"100.gif", {}},
    {"99999999999999999999999.gif", {}},
    // Blanks and the marks _ - . ( ) anywhere.
    {"idle_1.gif", {2}},
    {"idle-1.gif", {2}},
    {"idle.1.gif", {2}},
    {"Idle (1).gif", {2}},
    {"attack-bow.gif", {8}},
    {"Attack_Bow.gif", {8}},
    {"get hit in air.gif", {22}},
    {"get_hit.gif", {11}},
    {" walk .gif", {1}},
    {"w-a_l.k.gif", {1}},
    // The extension: any letter case, or none.
    {"walk.GIF", {1}},
    {"walk.Gif", {1}},
    {"walk", {1}},
    {"walk.gif.gif", {}},
    {"walk.png", {}},
    {"walkgif", {}},
    {".gif", {}},
    {"", {}},
    // Names of no slot.
    {"unknown.gif", {}},
    {"walking.gif", {}},
    {"walk1.gif", {}},
    {"die.gif", {}},
    {"attack.gif", {}},
    {"idle.gif", {}},
    {"Walk / Ch\u016Fze.gif", {}},
    {"Walk Ch\u016Fze.gif", {}},
    {"w\u00E4lk.gif", {}},       // ä is not a Czech letter
    {"walk\t.gif", {}},          // only blanks are ignored
    {"\u00DAtoks.gif", {}},
    {"\xC3.gif", {}},             // a lead byte without its trail
    {"chu\xC5z.gif", {}},
    {"walk\xC5", {}},
};

INSTANTIATE_TEST_SUITE_P(Slots, SlotsNamedByTest, ::testing::ValuesIn(NameRows));

// Each slot's names, as --list-slots shows them.
const std::vector<std::string> ExpectedNames[SlotCount] = {
    {"walk", "chuze"},
    {"idle1"},
    {"die1"},
    {"die2"},
    {"attack1"},
    {"attack2"},
    {"attack3"},
    {"attackbow", "utokslukem"},
    {"attackcrossbow", "utokskusi"},
    {"attackthrow", "utokhazeni"},
    {"gethit", "dostatzasah"},
    {"pillage", "loupenibranizezeme"},
    {"stomp", "dupani"},
    {"cast1"},
    {"cast2"},
    {"blockright", "vyblokovanizprava"},
    {"blockleft", "vyblokovanizleva"},
    {"idle2"},
    {"fidget", "vtrteni"},
    {"fly", "letani"},
    {"takeoff", "vzletnuti"},
    {"gethitinair", "dostatzasahvevzduchu"},
};

TEST(SlotNames, AreTheEnglishHalfAndTheCzechHalfNoOtherSlotHas) {
    for (int slot = 0; slot < SlotCount; ++slot) {
        EXPECT_EQ(SlotNames(slot), ExpectedNames[slot]) << "slot " << slot + 1;
        for (const std::string& name : SlotNames(slot)) {
            EXPECT_EQ(SlotsNamedBy(name + ".gif"), std::vector<int>{slot}) << name;
        }
    }
}

TEST(SlotNames, TheHalvesOfTheLabels) {
    EXPECT_EQ(CzechName(0), "Ch\u016Fze");
    EXPECT_EQ(CzechName(11), "Loupen\u00ED (bran\u00ED ze zem\u011B)");
    EXPECT_EQ(EnglishName(21), "GetHit In Air");
    EXPECT_EQ(CzechName(21), "Dostat z\u00E1sah ve vzduchu");
}

TEST(SlotNames, OrdersAsText) {
    EXPECT_EQ(SlotOrders({0}), "1");
    EXPECT_EQ(SlotOrders({13, 14}), "14 and 15");
    EXPECT_EQ(SlotOrders({4, 5, 6}), "5, 6 and 7");
}

TEST(SlotLabelled, TheWholeLabelAsNamesAreCompared) {
    for (int slot = 0; slot < SlotCount; ++slot) EXPECT_EQ(SlotLabelled(SlotLabels[std::size_t(slot)]), slot);
    EXPECT_EQ(SlotLabelled("walk / chuze"), 0);
    EXPECT_EQ(SlotLabelled("Attack 2/\u00DAtok"), 5);
    EXPECT_EQ(SlotLabelled("PILLAGE / Loupen\u00ED (bran\u00ED ze zem\u011B)"), 11);
    EXPECT_EQ(SlotLabelled("Walk"), -1);
    EXPECT_EQ(SlotLabelled("Ch\u016Fze"), -1);
    EXPECT_EQ(SlotLabelled("1 / Ch\u016Fze"), -1);
    EXPECT_EQ(SlotLabelled("Walk / Um\u0159en\u00ED"), -1);  // halves of two slots
    EXPECT_EQ(SlotLabelled("Walk / Ch\u016Fze / Walk"), -1);
    EXPECT_EQ(SlotLabelled(""), -1);
}

struct RefusalRow {
    const char* File;
    const char* Message;
};

void PrintTo(const RefusalRow& row, std::ostream* os) { *os << '"' << row.File << '"'; }

class RefusedFileNameTest : public ::testing::TestWithParam<RefusalRow> {};

TEST_P(RefusedFileNameTest, SaysWhyInOneLine) {
    const std::string file = GetParam().File;
    const std::string name = file.substr(file.find_last_of('/') + 1);
    EXPECT_EQ(RefusedFileName(file, SlotsNamedBy(name)), GetParam().Message);
}

INSTANTIATE_TEST_SUITE_P(
    Slots, RefusedFileNameTest,
    ::testing::Values(
        RefusalRow{"unknown.gif", "unknown.gif names no slot"},
        RefusalRow{"mods/knight/run.GIF", "mods/knight/run.GIF names no slot"},
        RefusalRow{"\u00FAtok.gif", "\u00FAtok.gif: slots 5, 6 and 7 are all \"\u00DAtok\"; "
                                    "name the file attack1.gif, attack2.gif or attack3.gif"},
        RefusalRow{"knight/Kouzlen\u00ED.gif", "knight/Kouzlen\u00ED.gif: slots 14 and 15 are both "
                                               "\"Kouzlen\u00ED\"; name the file cast1.gif or cast2.gif"},
        RefusalRow{"stani na miste.gif", "stani na miste.gif: slots 2 and 18 are both \"St\u00E1n\u00ED na "
                                         "m\u00EDst\u011B\"; name the file idle1.gif or idle2.gif"},
        RefusalRow{"umreni.gif", "umreni.gif: slots 3 and 4 are both \"Um\u0159en\u00ED\"; "
                                 "name the file die1.gif or die2.gif"}));

}  // namespace
}  // namespace lumaris::test
