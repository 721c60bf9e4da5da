// What a terminal shows of the bytes a program wrote to it: enough of a VT100 for the progress
// line's arithmetic. Printable characters with the deferred wrap at the right edge (a character
// in the last column leaves the cursor there until the next one), CR, LF (the tty's output
// processing has already made a line end CR LF), backspace, cursor up, forward and back
// (CSI n A, C, D) and erase to the end of the line (CSI K). Rows that scroll off the top are
// kept, so a whole run can be compared. Any other control or sequence is named in `unknown`:
// a test that meets it must not trust the screen.
#pragma once
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

class vtScreen {
public:
    vtScreen(int rows, int columns) : mRows(rows), mColumns(columns), mLines(1, blank()) {}

    void feed(std::string_view bytes) {
        for (const char c : bytes) take(c);
    }

    // Every row from the first, trailing blanks removed, then empty rows at the end dropped.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const std::string& l : mLines) out.push_back(l.substr(0, l.find_last_not_of(' ') + 1));
        while (!out.empty() && out.back().empty()) out.pop_back();
        return out;
    }

    int row() const { return mRow; }
    int column() const { return mColumn; }
    std::string unknown;

private:
    std::string blank() const { return std::string(size_t(mColumns), ' '); }

    // The first row that is still on the screen; the cursor cannot go above it.
    int top() const { return std::max(0, int(mLines.size()) - mRows); }

    void lineFeed() {
        if (++mRow == int(mLines.size())) mLines.push_back(blank());
    }

    void take(char c) {
        if (!mSequence.empty()) return sequence(c);
        const auto u = static_cast<unsigned char>(c);
        if (c == '\x1b') {
            mSequence = "\x1b";
        } else if (c == '\r') {
            mColumn = 0;
            mWrapNext = false;
        } else if (c == '\n') {
            lineFeed();
            mWrapNext = false;
        } else if (c == '\b') {
            mColumn = std::max(0, mColumn - 1);
            mWrapNext = false;
        } else if (u >= 0x20 && u < 0x7f) {
            put(c);
        } else if (unknown.empty()) {
            unknown = "control " + std::to_string(int(u));
        }
    }

    void put(char c) {
        if (mWrapNext) {
            mColumn = 0;
            lineFeed();
            mWrapNext = false;
        }
        mLines[size_t(mRow)][size_t(mColumn)] = c;
        if (mColumn + 1 < mColumns) ++mColumn;
        else mWrapNext = true;
    }

    void sequence(char c) {
        mSequence += c;
        if (mSequence.size() == 2) {
            if (c != '[') finish(false);
            return;
        }
        if ((c >= '0' && c <= '9') || c == ';') return;
        const std::string digits = mSequence.substr(2, mSequence.size() - 3);
        const int n = digits.empty() ? 1 : std::max(1, std::stoi(digits));
        const bool plain = digits.find(';') == std::string::npos;
        if (plain && c == 'A') mRow = std::max(top(), mRow - n);
        else if (plain && c == 'C') mColumn = std::min(mColumns - 1, mColumn + n);
        else if (plain && c == 'D') mColumn = std::max(0, mColumn - n);
        else if (c == 'K' && (digits.empty() || digits == "0"))
            std::fill(mLines[size_t(mRow)].begin() + mColumn, mLines[size_t(mRow)].end(), ' ');
        else return finish(false);
        finish(true);
    }

    void finish(bool known) {
        if (!known && unknown.empty()) unknown = "sequence ESC" + mSequence.substr(1);
        mSequence.clear();
        mWrapNext = false;
    }

    int mRows, mColumns;
    std::vector<std::string> mLines;
    int mRow = 0, mColumn = 0;
    bool mWrapNext = false;
    std::string mSequence;
};
