// The kernel's parameter block, owned: copies duplicate the interval arrays, the end frees them.
#pragma once
#include <string>
#include <vector>
#include "autoNestCore.h"

namespace qxdental {

class parameterRecord {
public:
    parameterRecord();
    parameterRecord(const parameterRecord& o);
    parameterRecord& operator=(const parameterRecord& o);
    ~parameterRecord();

    nestParameters& get() { return mP; }
    const nestParameters& get() const { return mP; }
    nestParameters* operator->() { return &mP; }
    const nestParameters* operator->() const { return &mP; }

    // Replaces the interval arrays (degrees); false, arrays freed, when they cannot be allocated.
    bool setIntervals(const std::vector<double>& left, const std::vector<double>& right);
    // Frees the arrays and sets rot_cnt to 0.
    void resetIntervals();
    // Copies text into rot_win; a text over 2047 bytes is cut there (at a character start).
    void setRotWin(const std::string& utf8);

private:
    void copyFrom(const nestParameters& o);
    nestParameters mP;
};

} // namespace qxdental
