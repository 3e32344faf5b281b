// The frame of the host-call fuzzers: a fuzzer input decoded into a sequence of calls into a
// driver's exports, each watched for the simulated time it takes and the memory it leaves behind.
//
// A driver's fuzzer is one file (FuzzTsArm.cpp is the first) that holds
//   - a rig: the driver on its simulators, whose link counts each exchange into the rig's Watch
//     (exchanges and the injected clock's waits are the simulated time a call takes) and which
//     answers CachePages() (the memory the driver keeps per page) and LinkFaults() (the protocol
//     faults its simulator saw, which fail the run);
//   - a table of Operation: one decoder per kind of call the host makes, each taking what it
//     needs (addresses, lengths, bytes, fault positions) from the Input;
//   - LLVMFuzzerTestOneInput, which builds the rig and hands it with the table to RunCalls.
// RunCalls fails the run (a report on the error stream and abort(), which the fuzzer records
// with the input) when a call takes more exchanges or simulated milliseconds than the limits
// allow, when it leaves more cache pages than the limit per call, or when the simulator saw a
// protocol fault. Crashes and sanitizer reports fail the run by themselves; a call that never
// returns without exchanging anything is left to libFuzzer's -timeout, and memory beyond the
// page bound to its -rss_limit_mb.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace hostfuzz {

// The fuzzer input as a stream of choices. Past its end every value is 0.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool More() const { return pos_ < size_; }
    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint16_t Half() { return uint16_t(Byte() | Byte() << 8); }
    uint32_t Word() { return uint32_t(Half()) | uint32_t(Half()) << 16; }
    bool Flag() { return (Byte() & 1) != 0; }
    // A value below n (n > 0).
    uint32_t Below(uint32_t n) { return (n <= 256 ? Byte() : Word()) % n; }
    // One of the values.
    template <class T>
    T OneOf(std::initializer_list<T> values) {
        return values.begin()[Below(uint32_t(values.size()))];
    }

    // An address: near one of the places that matter to the target (most often), at the top of
    // the 32-bit space, or any value. The space's top is given for narrower targets.
    uint32_t Address(std::initializer_list<uint32_t> places, uint32_t top = 0xFFFFFFFF) {
        switch (Byte() % 8) {
        case 0: return Word();
        case 1: return top - Byte();
        case 2: return uint32_t(OneOf(places) + 0x10000 - Byte());  // just below a page end
        default: return uint32_t(OneOf(places) + Half());
        }
    }
    // A length up to max: small, at a block or page edge, or any.
    uint32_t Length(uint32_t max) {
        switch (Byte() % 4) {
        case 0: return Byte() % 9;
        case 1: return OneOf<uint32_t>({3, 4, 5, 223, 224, 225, 256, 0xFFFF, 0x10000}) % (max + 1);
        case 2: return Byte();
        default: return Word() % (max + 1);
        }
    }
    // n bytes: as many as the input still has, then a counting pattern.
    std::vector<uint8_t> Bytes(size_t n) {
        std::vector<uint8_t> bytes(n);
        for (size_t i = 0; i < n; ++i) bytes[i] = pos_ < size_ ? data_[pos_++] : uint8_t(i * 7 + 1);
        return bytes;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// What one call may cost.
struct Limits {
    size_t maxCalls = 64;              // calls decoded from one input
    uint64_t exchangesPerCall = 4000;  // link exchanges (probe control calls, pipe transfers)
    uint64_t sleepMsPerCall = 60000;   // milliseconds of the injected clock
    size_t pagesPerCall = 2;           // cache pages a call may add
};

// The simulated time of the call under way and the calls so far (for the report).
class Watch {
public:
    explicit Watch(const Limits& limits) : limits_(limits) {}

    void Begin(const char* call) {
        log_.push_back(call);
        exchanges_ = 0;
        sleptMs_ = 0;
    }
    // What the call was given, for the report.
    void Detail(const std::string& text) {
        if (!log_.empty()) log_.back() += " " + text;
    }
    // One exchange with the link; a call past its bound is stopped here, as a hang.
    void Exchange() {
        if (++exchanges_ > limits_.exchangesPerCall)
            Fail("the call did not return within " + std::to_string(limits_.exchangesPerCall) + " exchanges");
    }
    void Slept(uint32_t ms) {
        sleptMs_ += ms;
        if (sleptMs_ > limits_.sleepMsPerCall)
            Fail("the call did not return within " + std::to_string(limits_.sleepMsPerCall) + " ms");
    }
    uint64_t Exchanges() const { return exchanges_; }

    [[noreturn]] void Fail(const std::string& why) const {
        std::fprintf(stderr, "host-call fuzzer: %s\ncalls:\n", why.c_str());
        for (const std::string& call : log_) std::fprintf(stderr, "  %s\n", call.c_str());
        std::abort();
    }
    const Limits& Bounds() const { return limits_; }

private:
    Limits limits_;
    std::vector<std::string> log_;
    uint64_t exchanges_ = 0;
    uint64_t sleptMs_ = 0;
};

// Rigs that take part in the truth check (TruthCheck.h) answer TruthReady().
template <class Rig, class = void>
struct ChecksTruth : std::false_type {};
template <class Rig>
struct ChecksTruth<Rig, std::void_t<decltype(std::declval<Rig&>().TruthReady())>> : std::true_type {};

template <class Rig>
void CheckTruth(Rig& rig, const std::string& call);

template <class Rig>
struct Operation {
    const char* name;
    void (*run)(Rig& rig, Input& input);
};

// Decodes calls from the input until it ends or the limit of calls is reached, each checked as
// the header says. The rig holds a Watch named watch.
template <class Rig, size_t N>
void RunCalls(Rig& rig, Input& input, const Operation<Rig> (&operations)[N]) {
    Watch& watch = rig.watch;
    for (size_t calls = 0; input.More() && calls < watch.Bounds().maxCalls; ++calls) {
        const Operation<Rig>& op = operations[input.Below(uint32_t(N))];
        const size_t pages = rig.CachePages();
        watch.Begin(op.name);
        op.run(rig, input);
        if (rig.CachePages() > pages + watch.Bounds().pagesPerCall)
            watch.Fail("the call left " + std::to_string(rig.CachePages() - pages) + " more cache pages");
        for (const std::string& fault : rig.LinkFaults()) watch.Fail("the simulator saw a protocol fault: " + fault);
        if constexpr (ChecksTruth<Rig>::value) {
            watch.Begin((std::string("truth check after ") + op.name).c_str());
            CheckTruth(rig, op.name);
        }
    }
}

}  // namespace hostfuzz
