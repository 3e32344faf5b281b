// Where the host program lives: the full path of the executable that loaded the driver.
#pragma once
#include <string>
#include <utility>

namespace platform {

class HostProgram {
public:
    virtual ~HostProgram() = default;
    // The host program's full Windows path ("C:\\Keil\\UV4\\Uv4.exe"); empty when unknown.
    virtual std::string FullPath() = 0;
};

// Windows: the module file name of the process. Native: what the host stand-in says in the
// TS_HOST_PROGRAM environment variable (empty when it is not set).
HostProgram& SystemHostProgram();

class FixedHostProgram : public HostProgram {
public:
    explicit FixedHostProgram(std::string path) : path_(std::move(path)) {}
    std::string FullPath() override { return path_; }

private:
    std::string path_;
};

}  // namespace platform
