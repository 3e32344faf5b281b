/*
 * Searches PLL settings for a clock chip and builds register images from them. SearchPllSetting
 * tries post divider, Q and P values against a target frequency, widening the tolerance round by
 * round. UpdateClockSettings repeats the search for the oscillator and for twice its frequency,
 * but only when the oscillator changed or the record's checksum no longer matches.
 * BuildClockChipImage returns the PLL image of setting A or B, the image of the fixed clock source
 * row, or the bare template.
 */
#include "mcs51-emulator-uvision/CY22393.h"

#include <cstdlib>
#include <cstring>

#include "mcs51-emulator-uvision/umessage.h"

namespace rq {

const ClockChipImage kClockChipTemplate = {0x08, 0x00, 0x19, 0x00, 0x00, 0x00, 0x06, 0x50, 0x55, 0x00, 0x2F, 0x60,
                                           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE9, 0x08, 0x17, 0xAD, 0x61};

const ClockSourceRow kClockSourceRow14 = {0x7F, 0x17, 0xFB, 0x48, 0x01};

uint8_t PllControlByte(int32_t p) {
    // pb is P / 2 - 3: its bits above 7 go into the control byte and its low byte into pbLow, and
    // an odd P adds 4. P = 1001 gives pb 497 and control 0x40 + 1 + 4 + 24 = 0x5D.
    int32_t pb = p / 2 - 3;
    int32_t control = 0x40 + (pb >> 8);
    if (p % 2 != 0) control += 4;
    if (p >= 232 && p <= 625)
        control += 8;
    else if (p >= 627 && p <= 833)
        control += 16;
    else if (p >= 835 && p <= 1042)
        control += 24;
    else if (p >= 1044 && p <= 1599)
        control += 32;
    return static_cast<uint8_t>(control);
}

TPllSearch SearchPllSetting(int32_t targetHz, int32_t toleranceFactor, ClockProgress* progress) {
    TPllSearch out;
    if (targetHz < 10000) return out;
    int64_t f = targetHz;
    bool scaled = false;
    // Targets under 1 MHz are multiplied by 128 so the integer step is at least 1: 10 kHz becomes
    // 1.28 MHz with step 1. scale records this.
    if (f < 1000000) {
        f *= 128;
        scaled = true;
    }
    // Candidates P * 1e6 / (Q * N) are compared with an eighth of the target within a window of t
    // / 8. t grows by step up to step times toleranceFactor: for 24 MHz the target is 3,000,000
    // and the step is 24.
    const int64_t target = f / 8;
    const int64_t step = f / 1000000;
    const int64_t limit = step * toleranceFactor;
    for (int64_t t = 0; t <= limit; t += step) {
        const int64_t window = t / 8;
        for (int32_t n = 127; n >= 1; --n) {
            if (progress && n % 8 == 0) progress->StepProgress();
            for (int32_t p = 51; p <= 1500; ++p) {
                // Q runs from the smallest value that keeps P / Q at most 50 to the largest that
                // keeps it at least 11: P = 100 gives Q from 2 to 9.
                for (int32_t q = (p - 1) / 50 + 1; q <= p / 11; ++q) {
                    ++out.iterations;
                    int64_t fout = (int64_t{p} * 1000000) / (int64_t{q} * n);
                    // The first hit is returned. Since N runs down from 127 and P runs up, the
                    // largest post divider that fits wins.
                    if (std::llabs(target - fout) > window) continue;
                    int32_t pb = p / 2 - 3;
                    out.setting.postDivider = static_cast<uint8_t>(n);
                    out.setting.qRegister = static_cast<uint8_t>(q - 2);
                    out.setting.pbLow = static_cast<uint8_t>(pb & 0xFF);
                    out.setting.control = PllControlByte(p);
                    out.setting.scale = scaled ? 1 : 0;
                    int64_t achieved = fout * 8;
                    if (scaled) achieved = (achieved + 64) / 128;
                    out.achievedHz = static_cast<int32_t>(achieved);
                    return out;
                }
            }
        }
        if (step == 0) break;  // a zero step would never widen the tolerance
    }
    return out;
}

int32_t ClockSettingsChecksum(const TClockSettings& record) {
    uint32_t sum = static_cast<uint32_t>(record.oscillatorHz) + static_cast<uint32_t>(record.achievedA) +
                   static_cast<uint32_t>(record.achievedB);
    uint8_t bytes[sizeof record];
    std::memcpy(bytes, &record, sizeof record);
    // The raw bytes at offsets 12 to 27 of the record are added to the three frequency fields,
    // with unsigned wraparound.
    for (size_t i = 12; i < 28; ++i) sum += bytes[i];
    return static_cast<int32_t>(sum);
}

bool CheckOscillatorFrequency(int32_t hz) { return hz >= 20000 && hz <= 100000000; }

bool UpdateClockSettings(int32_t& oscillatorHz, TClockSettings& record, TClockSettings& storedRecord,
                         ClockProgress& progress, const tslink::Messages& messages) {
    // A changed oscillator always searches anew, even when the stale record's sum happens to
    // equal the cleared checksum.
    bool search = false;
    if (!CheckOscillatorFrequency(oscillatorHz)) {
        oscillatorHz = kDefaultOscillatorHz;
        record.checksum = 0;
        record.calValid = 0;
        search = true;
    }
    if (oscillatorHz != record.oscillatorHz) {
        record.oscillatorHz = oscillatorHz;
        record.checksum = 0;
        record.calValid = 0;
        search = true;
    }
    // With an unchanged oscillator in range and a matching checksum, the search is skipped and
    // false is returned. Otherwise both settings are searched, the record is copied to
    // storedRecord and true is returned.
    if (search || ClockSettingsChecksum(record) != record.checksum) {
        record.calValid = 0;
        progress.ShowProgress(140, messages.MessageText(kMsgTestClock) + std::to_string(oscillatorHz));
        TPllSearch a = SearchPllSetting(oscillatorHz, kPllToleranceFactor, &progress);
        TPllSearch b = SearchPllSetting(2 * oscillatorHz, kPllToleranceFactor, &progress);
        record.settingA = a.setting;
        record.achievedA = a.achievedHz;
        record.settingB = b.setting;
        record.achievedB = b.achievedHz;
        record.checksum = ClockSettingsChecksum(record);
        storedRecord = record;
        progress.CloseProgress();
        search = true;
    }
    record.checksum = ClockSettingsChecksum(record);
    return search;
}

const TPllSetting& ActivePllSetting(const TClockSettings& record, bool bondOutStandardOrHooks) {
    // Setting B, searched for twice the oscillator, is used only when the flag is set and the
    // clock mode is 3 or 4.
    bool modeB = record.clockMode == 3 || record.clockMode == 4;
    return bondOutStandardOrHooks && modeB ? record.settingB : record.settingA;
}

ClockChipImage ClockChipPllImage(const TPllSetting& setting) {
    ClockChipImage image = kClockChipTemplate;
    image[0] = setting.postDivider;
    image[9] = setting.qRegister;
    image[10] = setting.pbLow;
    image[11] = setting.control;
    return image;
}

ClockChipImage ClockChipSourceImage(const ClockSourceRow& row) {
    ClockChipImage image = kClockChipTemplate;
    image[2] = row[0];
    image[20] = row[1];
    image[21] = row[2];
    image[22] = row[3];
    return image;
}

ClockChipImage BuildClockChipImage(uint8_t subOperation, const TClockSettings& record, bool bondOutStandardOrHooks) {
    if (subOperation == 1) return ClockChipPllImage(ActivePllSetting(record, bondOutStandardOrHooks));
    if (subOperation == 2) return ClockChipSourceImage(kClockSourceRow14);
    return kClockChipTemplate;
}

uint16_t ClockSourceControlWord3(uint16_t controlWord3, const ClockSourceRow& row) {
    // Bits 3 and 4 are cleared first. Row mode 1 then sets bit 3 and mode 2 sets bit 4, while any
    // other value leaves both clear.
    uint16_t word = static_cast<uint16_t>(controlWord3 & ~0x0018u);
    if (row[4] == 1) word |= 0x0008;
    if (row[4] == 2) word |= 0x0010;
    return word;
}

}  // namespace rq
