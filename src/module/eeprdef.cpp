#include "module/eeprdef.h"

#include "platform/console.h"
#include "platform/files.h"
#include "platform/program.h"
#include "ui/msgline.h"
#include "ui/numtext.h"
#include "ui/textparse.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace k7q {

namespace {
// A number as the file writes one, blanks around it aside: decimal (a sign and a fraction
// allowed), or "&H" and hexadecimal digits. The reader takes "&HZZ" or "x" as 0, which would
// be burnt as if it had been written.
bool IsNum(const std::string& text) {
    const std::string t = Trim(text);
    if (t.size() >= 2 && t[0] == '&' && (t[1] == 'H' || t[1] == 'h'))
        return t.size() > 2 && std::all_of(t.begin() + 2, t.end(), [](char c) {
                   return std::isxdigit(static_cast<unsigned char>(c));
               });
    return IsNumberText(t);
}

bool StartsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}
} // namespace

void QZ27x_LdEeprDef(const std::string& file, EeprImage& image, int& batch, std::string& description,
                     int& snFirst, int& snLast, int& ok) {
    ChDir(ProgramDir());
    Cls();
    PrintLn();
    PrintLn("Load " + file);
    PrintLn();
    // A missing file reads as an empty one: no batch is found.
    std::vector<std::string> lines;
    ReadLines(file, lines);
    image.fill(0);
    ok = 1;
    int count = 0, lastBatch = 0;
    bool active = true, found = false, stopped = false;
    description = "Undefined";
    snFirst = snLast = 0;
    std::string line;
    // Each stop prints its reason on the load screen; the rest of the file is not read.
    auto stop = [&](const std::string& why) {
        PrintLn(why);
        stopped = true;
    };
    // The number of a text, or a stop naming the line when the text is no number or one too
    // wide for the integer every field is read into: cut to its low bits, "&H100000007"
    // would be taken as 7.
    auto number = [&](const std::string& text, int& value) {
        if (!IsNum(text)) {
            stop("Not a number! " + line);
            return false;
        }
        const double v = ValAmpWhole(text);
        if (!FitsInt(v, INT_MIN, INT_MAX)) {
            stop("Number out of range! " + line);
            return false;
        }
        value = CIntRound(v);
        return true;
    };
    for (const std::string& raw : lines) {
        line = Trim(raw);
        if (line.empty() || line[0] == '\'') continue;
        if (StartsWith(line, "#S")) {
            if (batch == -1 && !number(line.substr(2), batch)) break;
            continue;
        }
        if (StartsWith(line, "#E")) {
            active = true;
            continue;
        }
        if (StartsWith(line, "#B")) {
            const size_t p = line.find(' ');
            if (p == std::string::npos) {
                stop("Comment for batch missing!");
                break;
            }
            int n = 0;
            if (!number(line.substr(2, p - 2), n)) break;
            lastBatch = n;
            active = n == batch;
            if (active) {
                found = true;
                description = Trim(line.substr(p));
            }
            continue;
        }
        if (StartsWith(line, "#N")) {
            const size_t p = line.find('-');
            if (p == std::string::npos) {
                stop("Separator (-) not found!");
                break;
            }
            if (active && !(number(line.substr(2, p - 2), snFirst) && number(line.substr(p + 1), snLast)))
                break;
            continue;
        }
        if (!active) continue;
        const size_t p = line.find(':');
        if (p == std::string::npos) {
            stop("Separator (:) not found!");
            break;
        }
        int address = 0;
        if (!number("&H" + line.substr(0, p), address)) break;
        if (address != count) {
            stop("Bad value for address! " + DecStr(count) + " " + DecStr(address));
            break;
        }
        const std::string rest = LTrim(line.substr(p + 1));
        if (!rest.empty() && rest[0] == '*') {
            const size_t q1 = rest.find('"');
            const size_t q2 = q1 == std::string::npos ? q1 : rest.find('"', q1 + 1);
            if (q2 == std::string::npos) {
                stop("String data not found!");
                break;
            }
            if (!IsNumberText(rest.substr(1, q1 - 1))) {
                stop("Not a number! " + line);
                break;
            }
            const int len = CIntRound(Val(rest.substr(1, q1 - 1)));
            std::string text = rest.substr(q1 + 1, q2 - q1 - 1);
            if (len < 1) {
                stop("Bad string length! " + DecStr(len));
                break;
            }
            if (static_cast<int>(text.size()) > len - 1) {
                std::string key;
                MsgLineWait(24, 12, 15,
                            "String too long!" + DecStrSp(static_cast<int>(text.size())) + DecStrSp(len), key,
                            0);
                text.resize(static_cast<size_t>(len - 1));
            }
            // A length near the integer's top would overflow a sum and pass: the room left is
            // what it is measured against.
            if (len > kEeprImgSize - count) {
                stop("Image size exceeded! " + std::to_string(int64_t{count} + len));
                break;
            }
            for (int i = 0; i < len; ++i)
                image[count + i] =
                    i < static_cast<int>(text.size()) ? static_cast<unsigned char>(text[i]) : 0;
            count += len;
        } else {
            const size_t q = line.find('\'', p + 1);
            int value = 0;
            if (!number(line.substr(p + 1, q == std::string::npos ? std::string::npos : q - p - 1), value))
                break;
            if (value < 0 || value > 255) {
                stop("Bad byte value! " + DecStr(value));
                break;
            }
            if (count >= kEeprImgSize) {
                stop("Image size exceeded! " + DecStr(count + 1));
                break;
            }
            image[count++] = value;
        }
    }
    const int expected = image[10] * 256 + image[11];
    std::string key;
    if (!found) {
        PrintLn("Selected batch not found (" + DecStr(batch) + ") - Last Batch found=" + DecStr(lastBatch));
        ErrBeep();
        ok = 0;
        WaitKey(key);
    } else if (count != expected) {
        PrintLn("Bad Number of byte processed " + DecStr(count) + " (Exp" + DecStrSp(expected) + ")");
        PrintLn("Last Processed Line: " + line);
        ErrBeep();
        ok = 0;
        WaitKey(key);
    } else if (stopped) {
        // A stop after the last byte still leaves the definition unread: nothing is burnt.
        ErrBeep();
        ok = 0;
        WaitKey(key);
    }
}

} // namespace k7q
