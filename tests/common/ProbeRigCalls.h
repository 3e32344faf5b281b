// The host's side of a probe driver's test rig as uVision drives the driver: the host callback that
// records commands, the driver's hookup to the host, and the calls the tests make. A rig derives
// from ProbeRigCalls<Rig, read code, write code> and holds `driver`, `files`, `probe`, `board`,
// `head`, `nodes` (a deque, owning the host's breakpoint list) and `pcVariable`.
#pragma once
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "link/agdi/AgdiHost.h"
#include "tests/common/RecordingHost.h"

namespace hosttest {

template <class Rig, uint32_t kReadCode, uint32_t kWriteCode>
struct ProbeRigCalls {
    std::mutex commandLock;
    std::vector<std::string> commands;

    Rig& self() { return static_cast<Rig&>(*this); }

    static Rig*& Current() {
        static Rig* current = nullptr;
        return current;
    }
    static void* Callback(int32_t code, void* argument) {
        Rig* rig = Current();
        if (rig && code == tslink::kHostCommand && argument) {
            std::lock_guard<std::mutex> hold(rig->commandLock);
            rig->commands.push_back(static_cast<const char*>(argument));
        }
        return nullptr;
    }

    // uvPath: a Windows path under drive C, which maps onto this machine's root. enumerate hands the
    // options block to the driver's EnumUv export.
    template <class Enumerate>
    void Install(const std::string& options, const std::string& uvPath, Enumerate enumerate) {
        Current() = &self();
        self().files.MapDrive('C', "/");
        self().probe.attach(&self().board);
        tslink::TUvOptionsBlock block{};
        std::snprintf(block.pathText, sizeof block.pathText, "%s", uvPath.c_str());
        std::snprintf(block.optionText, sizeof block.optionText, "%s", options.c_str());
        enumerate(&block);
        auto& driver = self().driver;
        driver.AG_Init(tslink::kAgHostWindow, reinterpret_cast<void*>(uintptr_t(kWindow)));
        driver.AG_Init(tslink::kAgBreakpointList, &self().head);
        driver.AG_Init(tslink::kAgPcVariable, &self().pcVariable);
        driver.AG_Init(tslink::kAgMessageNumber, reinterpret_cast<void*>(uintptr_t(kMessageNumber)));
        driver.AG_Init(tslink::kAgHostCallback, reinterpret_cast<void*>(&ProbeRigCalls::Callback));
    }

    uint32_t Connect() { return self().driver.AG_Init(tslink::kAgConnectGroup, nullptr); }
    uint32_t Reg(uint32_t number) {
        uint32_t v = 0xDEADBEEF;
        self().driver.AG_RegAcc(1, number, &v);
        return v;
    }
    uint32_t SetReg(uint32_t number, uint32_t value) { return self().driver.AG_RegAcc(2, number, &value); }
    tslink::TUvBreakpoint& AddBreakpoint(uint32_t address, int32_t count = 1, const char* command = nullptr,
                                       uint32_t flags = tslink::kBpEnabled | tslink::kBpExecution) {
        self().nodes.emplace_back();
        tslink::TUvBreakpoint& node = self().nodes.back();
        node.flags = flags;
        node.address = address;
        node.count = count;
        node.command = command;
        tslink::TUvBreakpoint** tail = &self().head;
        while (*tail) tail = &(*tail)->next;
        *tail = &node;
        self().driver.AG_Init(tslink::kAgBreakpointsChanged1, nullptr);
        return node;
    }
    uint32_t Go() { return self().driver.AG_GoStep(tslink::kGoRun, 0, nullptr); }
    uint32_t GoUntil(uint32_t address) { return self().driver.AG_GoStep(tslink::kGoUntil, 0, &address); }
    uint32_t Step(uint32_t count = 1) { return self().driver.AG_GoStep(tslink::kGoStep, count, nullptr); }
    uint32_t Read(uint32_t address, uint8_t* out, uint32_t length, uint32_t code = kReadCode) {
        tslink::TAgMemAccRecord record{address, 0};
        return self().driver.AG_MemAcc(code, out, &record, length);
    }
    uint32_t Write(uint32_t address, std::vector<uint8_t> bytes) {
        tslink::TAgMemAccRecord record{address, 0};
        return self().driver.AG_MemAcc(kWriteCode, bytes.data(), &record, uint32_t(bytes.size()));
    }
};

}  // namespace hosttest
