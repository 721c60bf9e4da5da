// A bad input file of the host's own (run file, model file, scene, pin job, polygon, roi and key
// files): the file, the line (0 for the file as a whole) and the reason. The readers throw it,
// main prints it as "FILE:LINE: reason" and ends with exit code 4.
#pragma once
#include <stdexcept>
#include <string>
#include <utility>

namespace calvora {

class inputError : public std::runtime_error {
public:
    inputError(std::string file, long line, std::string reason)
        : std::runtime_error(file + ":" + std::to_string(line) + ": " + reason),
          mFile(std::move(file)), mLine(line), mReason(std::move(reason)) {}

    const std::string& file() const { return mFile; }
    long line() const { return mLine; }
    const std::string& reason() const { return mReason; }

private:
    std::string mFile;
    long mLine;
    std::string mReason;
};

} // namespace calvora
