// The flash loader of the simulated XC166 board. The real loader is code the flash download
// places in PSRAM; the board runs this model instead when the core is started at the loader's
// entry with exactly the expected loader blocks in PSRAM. The model talks to the download
// through the mailbox in DPRAM and carries out start, erase, program and finish operations on
// the board's flash, each after a fixed number of probe exchanges.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/xc166/Xc166Memory.h"

namespace sim {

class Xc166FlashLoader {
public:
    // Where the loader's two blocks and the algorithm's descriptor lie.
    static constexpr uint32_t kEntry = 0xE00000;
    static constexpr uint32_t kBlockAddress = 0xE003B0;
    static constexpr uint32_t kDescriptor = 0xE00400;
    static constexpr uint16_t kDescriptorMagic = 0x4C46;
    // The mailbox.
    static constexpr uint32_t kState = 0xFBF2;
    static constexpr uint32_t kFlag = 0xFBF4;
    static constexpr uint32_t kOperation = 0xFBF6;
    static constexpr uint32_t kParameters = 0xFBF8;
    // Values of the state word.
    static constexpr uint16_t kDone = 0, kBusy = 1, kReady = 13, kRefused = 0xEE;
    // Exchanges between taking an operation and carrying it out.
    static constexpr uint32_t kStartDelay = 1, kEraseDelay = 8, kProgramDelay = 2, kFinishDelay = 1;

    enum class Kind { Start, Erase, Program, Finish, Unknown };
    enum class Result { Pending, Done, Refused, Dropped };

    // One operation the loader took from the mailbox.
    struct Operation {
        size_t number = 0;                // 1 = the first taken since the board was built (or ClearRecord)
        uint16_t operationWord = 0;       // 0xFBF6
        std::vector<uint16_t> parameters; // the 4 + c words from 0xFBF8
        Kind kind = Kind::Unknown;        // by parameter word 2 against the descriptor
        uint32_t address = 0;             // (operation word >> 8) * 65536 + parameter word 0
        Result result = Result::Pending;  // Dropped: the loader ended before carrying it out
        std::string refusal;              // why it was refused
        size_t takenAt = 0;               // the board's exchange number when it was taken
        size_t endedAt = 0;               // ... and when it was carried out or refused
    };

    explicit Xc166FlashLoader(Xc166Memory& memory);

    // The two blocks the board expects in PSRAM: by default the built-in loader images.
    void SetExpectedImages(std::vector<uint8_t> loader, std::vector<uint8_t> block);
    bool ImagesPresent() const;

    // The core was started at the entry with the images present: a fresh loader, nothing taken.
    void Start();
    // The core was halted, reset or moved: an operation under way is dropped.
    void Stop();
    // One look at the mailbox, after exchange number `exchange` of the board.
    void AfterExchange(size_t exchange);

    // Faults: the handshake clears the flag but the state never becomes 13; operation number n
    // stays busy for ever; operation number n is refused.
    void SetNeverReady(bool on) { neverReady_ = on; }
    void SetNeverFinishes(size_t n) { neverFinishes_ = n; }
    void SetRefuses(size_t n) { refuses_ = n; }

    const std::vector<Operation>& Operations() const { return operations_; }
    size_t Handshakes() const { return handshakes_; }
    // Forgets the operations and handshakes; operations count from 1 again.
    void ClearRecord();

private:
    void Handshake();
    void Take(uint16_t operationWord, size_t exchange);
    void Complete(size_t exchange);
    std::string Refusal(const Operation& op);
    uint32_t Delay(Kind kind) const;

    Xc166Memory& memory_;
    std::vector<uint8_t> loader_, block_;
    bool neverReady_ = false;
    size_t neverFinishes_ = 0, refuses_ = 0;

    // the running loader
    bool described_ = false;
    uint16_t codes_[4] = {};  // start, erase, program, finish
    bool started_ = false, finished_ = false;
    bool busy_ = false, hung_ = false;
    uint32_t countdown_ = 0;

    std::vector<Operation> operations_;
    size_t taken_ = 0;
    size_t handshakes_ = 0;
};

}  // namespace sim
