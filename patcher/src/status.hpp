// Outcome values of the installer's operations: success, or an error that carries the text the
// user sees. Nothing here throws across an interface.
#pragma once

#include <string>
#include <utility>

namespace mirovanta {

class Status {
  public:
    static Status ok() { return Status{}; }
    static Status fail(std::string text) {
        Status s;
        s.failed_ = true;
        s.text_ = std::move(text);
        return s;
    }

    bool isOk() const { return !failed_; }
    const std::string& text() const { return text_; }

  private:
    bool failed_ = false;
    std::string text_;
};

// A whole file's bytes, or why they could not be had.
struct Bytes {
    Status status;
    std::string data;
    // Set on a failed read when nothing is at the path (no such file, or no such folder on the
    // way); any other failure (access denied, a sharing violation) leaves it false.
    bool missing = false;
};

}  // namespace mirovanta
