// A bad input file of the host's own (run file, model file, scene, pin job, polygon, roi and key
// files): the file, the line (0 for the file as a whole) and the reason. The readers throw it,
// main prints it as "FILE:LINE: reason" and ends with exit code 4. A mesh that the geometry
// layer's reader refuses gets the reader's own message, which names the file.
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

    // A mesh that the geometry layer's reader refused: the reader's message as it stands.
    static inputError readerMessage(const std::string& file, const std::string& message) {
        return inputError(file, message);
    }

    const std::string& file() const { return mFile; }
    long line() const { return mLine; }
    const std::string& reason() const { return mReason; }
    bool isReaderMessage() const { return mReaderMessage; }

private:
    inputError(const std::string& file, const std::string& message)
        : std::runtime_error(message), mFile(file), mLine(0), mReason(message), mReaderMessage(true) {}

    std::string mFile;
    long mLine;
    std::string mReason;
    bool mReaderMessage = false;
};

} // namespace calvora
