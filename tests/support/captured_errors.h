#pragma once

#include <iostream>
#include <sstream>
#include <string>

namespace zelktest {

// What the code under test writes to std::cerr while the object lives.
class CapturedErrors {
public:
    CapturedErrors() : mOld(std::cerr.rdbuf(mText.rdbuf())) {}
    ~CapturedErrors() { std::cerr.rdbuf(mOld); }
    CapturedErrors(const CapturedErrors&) = delete;
    CapturedErrors& operator=(const CapturedErrors&) = delete;
    std::string text() const { return mText.str(); }

private:
    std::ostringstream mText;
    std::streambuf* mOld;
};

}  // namespace zelktest
