#include "module/eeprdef.h"

#include "platform/console.h"
#include "platform/files.h"
#include "platform/program.h"
#include "ui/msgline.h"
#include "ui/numtext.h"
#include "ui/textparse.h"

#include <vector>

namespace k7q {

namespace {
int Num(const std::string& text) {
    return CIntRound(ValAmp(text));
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
    for (const std::string& raw : lines) {
        line = Trim(raw);
        if (line.empty() || line[0] == '\'') continue;
        if (StartsWith(line, "#S")) {
            if (batch == -1) batch = Num(line.substr(2));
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
            const int n = Num(line.substr(2, p - 2));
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
            if (active) {
                snFirst = Num(line.substr(2, p - 2));
                snLast = Num(line.substr(p + 1));
            }
            continue;
        }
        if (!active) continue;
        const size_t p = line.find(':');
        if (p == std::string::npos) {
            stop("Separator (:) not found!");
            break;
        }
        const int address = Num("&H" + line.substr(0, p));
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
            if (count + len > kEeprImgSize) {
                stop("Image size exceeded! " + DecStr(count + len));
                break;
            }
            for (int i = 0; i < len; ++i)
                image[count + i] =
                    i < static_cast<int>(text.size()) ? static_cast<unsigned char>(text[i]) : 0;
            count += len;
        } else {
            const size_t q = line.find('\'', p + 1);
            const int value = Num(line.substr(p + 1, q == std::string::npos ? std::string::npos : q - p - 1));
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
