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
// A line for each byte of a 256-byte block, some 40 bytes: a hundred batches of whole blocks
// come to about a megabyte.
constexpr int64_t kEeprDefFileMax = int64_t{1} << 20;

// The number a field begins with, read as the file's integer reader reads it: blanks skipped,
// then decimal digits (a sign before them allowed) or, where hex allows it, "&H" and
// hexadecimal digits, up to the first character that belongs to neither: "#N 100-199 '
// serials" gives 199 after the "-", "2C:1 product id" the byte 1. False when no digit comes
// first: the reader would take "&HZZ" or "x" as 0, and burn it as if it had been written.
// Every digit counts: a number too wide for its field is refused by the caller, never cut to
// its low bits.
bool LeadingNumber(const std::string& text, double& value, bool hex = true) {
    size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos) return false;
    int base = 10;
    double sign = 1;
    if (hex && text.size() - i >= 2 && text[i] == '&' && (text[i + 1] == 'H' || text[i + 1] == 'h')) {
        base = 16;
        i += 2;
    } else if (text[i] == '-' || text[i] == '+') {
        if (text[i] == '-') sign = -1;
        ++i;
    }
    const size_t first = i;
    value = 0;
    for (; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const int digit = std::isdigit(c)                  ? c - '0'
                          : base == 16 && std::isxdigit(c) ? std::toupper(c) - 'A' + 10
                                                           : -1;
        if (digit < 0) break;
        value = value * base + digit;
    }
    value *= sign;
    return i > first;
}

bool StartsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

// The reading of one definition file: where it stands in the image and the batch, and whether
// it stopped. Each stop prints its reason on the load screen; the rest of the file is not read.
struct DefReader {
    DefReader(EeprImage& image, int& batch, std::string& description, int& snFirst, int& snLast)
        : image(image), batch(batch), description(description), snFirst(snFirst), snLast(snLast) {}

    EeprImage& image;
    int& batch;
    std::string& description;
    int& snFirst;
    int& snLast;
    int count = 0, lastBatch = 0;
    bool active = true, found = false, stopped = false;
    std::string line;

    void Stop(const std::string& why) {
        PrintLn(why);
        stopped = true;
    }

    // The number of a text, or a stop naming the line when the text is no number or one too
    // wide for the integer every field is read into: cut to its low bits, "&H100000007"
    // would be taken as 7.
    bool Number(const std::string& text, int& value) {
        double v = 0;
        if (!LeadingNumber(text, v)) {
            Stop("Not a number! " + line);
            return false;
        }
        if (!FitsInt(v, INT_MIN, INT_MAX)) {
            Stop("Number out of range! " + line);
            return false;
        }
        value = CIntRound(v);
        return true;
    }

    // A "#" line of the batches (#S the batch, #E the end of one, #B its start and comment,
    // #N its serial numbers): true when the line was one, with go false when it stops the
    // reading.
    bool Directive(bool& go) {
        go = true;
        if (StartsWith(line, "#S")) {
            if (batch == -1) go = Number(line.substr(2), batch);
        } else if (StartsWith(line, "#E")) {
            active = true;
        } else if (StartsWith(line, "#B")) {
            go = Batch();
        } else if (StartsWith(line, "#N")) {
            const size_t p = line.find('-');
            if (p == std::string::npos) {
                Stop("Separator (-) not found!");
                go = false;
            } else if (active) {
                go = Number(line.substr(2, p - 2), snFirst) && Number(line.substr(p + 1), snLast);
            }
        } else {
            return false;
        }
        return true;
    }

    // "#B<number> <comment>": a batch starts; the one asked for is read.
    bool Batch() {
        const size_t p = line.find(' ');
        if (p == std::string::npos) {
            Stop("Comment for batch missing!");
            return false;
        }
        int n = 0;
        if (!Number(line.substr(2, p - 2), n)) return false;
        lastBatch = n;
        active = n == batch;
        if (active) {
            found = true;
            description = Trim(line.substr(p));
        }
        return true;
    }

    // "*<length> "<text>"": the text, cut to length - 1 with a warning, and zeros to length.
    bool Text(const std::string& rest) {
        const size_t q1 = rest.find('"');
        const size_t q2 = q1 == std::string::npos ? q1 : rest.find('"', q1 + 1);
        if (q2 == std::string::npos) {
            Stop("String data not found!");
            return false;
        }
        // A decimal length, rounded as the reader rounds it.
        const std::string lenText = rest.substr(1, q1 - 1);
        if (double whole = 0; !LeadingNumber(lenText, whole, false)) {
            Stop("Not a number! " + line);
            return false;
        }
        const int len = CIntRound(Val(lenText));
        std::string text = rest.substr(q1 + 1, q2 - q1 - 1);
        if (len < 1) {
            Stop("Bad string length! " + DecStr(len));
            return false;
        }
        if (text.size() > static_cast<size_t>(len - 1)) {
            std::string key;
            MsgLineWait(24, 12, 15, "String too long! " + std::to_string(text.size()) + DecStrSp(len), key,
                        0);
            text.resize(static_cast<size_t>(len - 1));
        }
        // A length near the integer's top would overflow a sum and pass: the room left is
        // what it is measured against.
        if (len > kEeprImgSize - count) {
            Stop("Image size exceeded! " + std::to_string(int64_t{count} + len));
            return false;
        }
        for (int i = 0; i < len; ++i)
            image[count + i] = static_cast<size_t>(i) < text.size() ? static_cast<unsigned char>(text[i]) : 0;
        count += len;
        return true;
    }

    // One byte value after the separator at p, up to a comment.
    bool Byte(size_t p) {
        const size_t q = line.find('\'', p + 1);
        int value = 0;
        if (!Number(line.substr(p + 1, q == std::string::npos ? std::string::npos : q - p - 1), value))
            return false;
        if (value < 0 || value > 255) {
            Stop("Bad byte value! " + DecStr(value));
            return false;
        }
        if (count >= kEeprImgSize) {
            Stop("Image size exceeded! " + DecStr(count + 1));
            return false;
        }
        image[count++] = value;
        return true;
    }

    // One line of the file; false when the reading stops at it.
    bool Line(const std::string& raw) {
        line = Trim(raw);
        if (line.empty() || line[0] == '\'') return true;
        if (bool go = true; Directive(go)) return go;
        if (!active) return true;
        const size_t p = line.find(':');
        if (p == std::string::npos) {
            Stop("Separator (:) not found!");
            return false;
        }
        int address = 0;
        if (!Number("&H" + line.substr(0, p), address)) return false;
        if (address != count) {
            Stop("Bad value for address! " + DecStr(count) + " " + DecStr(address));
            return false;
        }
        const std::string rest = LTrim(line.substr(p + 1));
        return !rest.empty() && rest[0] == '*' ? Text(rest) : Byte(p);
    }

    // Whether the image read is the batch's whole image; what is wrong is shown and waits for
    // a key.
    bool Whole() const {
        const int expected = image[10] * 256 + image[11];
        if (!found) {
            PrintLn("Selected batch not found (" + DecStr(batch) +
                    ") - Last Batch found=" + DecStr(lastBatch));
        } else if (count != expected) {
            PrintLn("Bad Number of byte processed " + DecStr(count) + " (Exp" + DecStrSp(expected) + ")");
            PrintLn("Last Processed Line: " + line);
        } else if (!stopped) {
            return true;
        }
        // (A stop after the last byte still leaves the definition unread: nothing is burnt.)
        ErrBeep();
        std::string key;
        WaitKey(key);
        return false;
    }
};
} // namespace

bool QZ27x_LdEeprDef(const std::string& file, EeprImage& image, int& batch, std::string& description,
                     int& snFirst, int& snLast, int& ok) {
    ChDir(ProgramDir());
    Cls();
    PrintLn();
    PrintLn("Load " + ShownName(file));
    PrintLn();
    // A missing file reads as an empty one: no batch is found.
    std::vector<std::string> lines;
    const FileRead read = ReadLines(file, lines, kEeprDefFileMax);
    image.fill(0);
    description = "Undefined";
    snFirst = snLast = 0;
    if (!read && read.status != FileRead::Status::NoFile) {
        ErrMsg("QZ27x_LdEeprDef - " + FileRefusal(file, read));
        ok = 0;
        return false;
    }
    DefReader r(image, batch, description, snFirst, snLast);
    for (const std::string& raw : lines)
        if (!r.Line(raw)) break;
    ok = r.Whole() ? 1 : 0;
    return true;
}

} // namespace k7q
