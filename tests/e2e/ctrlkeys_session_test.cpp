// Ctrl with a function or cursor key, typed on the screens that upper-case their key: the key
// stays the key typed. Upper-cased whole, Ctrl+F5 (0xFF 'b') was F8 and Ctrl+F10 (0xFF 'g')
// Home, so a Ctrl key did what another key does.
#include "e2e/shipped_unit.h"
#include "platform/termkeys.h"
#include "state/globals.h"

#include <fstream>

namespace k7q::test {
namespace {

class CtrlKeySessionTest : public ShippedUnitTest {};

std::string CtrlF(int n) {
    return FunctionKeyText(n, kModCtrl);
}

TEST_F(CtrlKeySessionTest, CtrlFunctionKeysAreNotOtherKeysOnUpperCasingScreens) {
    // Parameter files enough to fill the file selector's list twice over.
    for (int i = 1; i <= 30; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "P%02d.prm", i);
        std::ofstream(cfgDir / name, std::ios::binary) << "gEnGxRcfg= 1\r\n";
    }
    struct Case {
        const char* what;
        std::vector<std::pair<double, std::string>> script; // from the main menu, seconds from start
        size_t checkAt; // the screen is checked as it stands when this key of the script is taken
        Placed shown;
    };
    const Case cases[] = {
        {"key 0's loop test: F1, then Ctrl+F5 (F8 upper-cased) keeps module 1",
         {{30, "0"}, {35.5, KeyF1}, {36, CtrlF(5)}, {37, "Q"}},
         3,
         {21, 6, "1"}},
        {"update menu: F3, then Ctrl+F6 (F9 upper-cased) keeps module 3",
         {{30, "*"}, {31, KeyF3}, {32, CtrlF(6)}, {33, "Q"}},
         3,
         {4, 75, "3"}},
        {"DPR editor: F2, then Ctrl+F5 keeps module 2",
         {{30, "4"}, {31, "M"}, {32, KeyF2}, {33, CtrlF(5)}, {34, KeyEsc}, {35, "Q"}},
         4,
         {18, 60, "<F1-F8> Module 2"}},
        {"IP test: P, then Ctrl+F10 (Home upper-cased) keeps preset 2",
         {{30, "S"}, {31, KeyShF8}, {32, "P"}, {33, CtrlF(10)}, {34, "Q"}, {35, "Q"}},
         4,
         {5, 33, "2"}},
        {"SFP status: Ctrl+F6 (F9 upper-cased) does not leave it",
         {{30, "S"}, {31, KeyShF8}, {32, KeyF9}, {34, CtrlF(6)}, {36, KeyEsc}, {37, "Q"}, {38, "Q"}},
         4,
         {1, 1, "SFP Status T9b"}},
        {"file selector: End, then Ctrl+F10 (Home upper-cased) keeps the list's last page",
         {{30, KeyF9}, {31, "R"}, {32, KeyEnd}, {33, CtrlF(10)}, {34, KeyEsc}, {35, "Q"}},
         4,
         {7, 39, "P17.prm"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UseShipped([](nlohmann::json&) {});
        rec.frames.clear();
        keys.Clear();
        IniGlobalVar();
        size_t taken = 0;
        Console seen;
        AnsweredSession(c.script, [&](const std::string&) {
            if (taken++ == c.checkAt) seen = Con();
        });
        ASSERT_GT(taken, c.checkAt);
        ExpectTexts(seen, {c.shown});
    }
}

} // namespace
} // namespace k7q::test
