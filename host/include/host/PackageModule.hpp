#pragma once

// How a package module declares what its units do when the IDE loads and unloads it. The IDE
// reads the module's Contains list (BPL_PACKAGE_INFO from <rtl/ModuleResources.hpp>) and, for
// each unit in that order, looks up the entry points below by name; a unit may export any of
// them or none. Unit names with dots are written with '_' in their place (Cwb.Data.Conn ->
// Cwb_Data_Conn), and the IDE makes the same substitution when it looks them up.
//
//   BPL_UNIT_INITIALIZATION(CwbData_Drivers, RegisterBuiltInDrivers)
//   BPL_UNIT_FINALIZATION(CwbData_Drivers, [] { ClearDrivers(); })
//   BPL_UNIT_REGISTER(QVRVorizevUzuvidWizard, QVRVorizevUzuvidWizard::Register)
//
// Entry points may throw; the IDE catches at the call and reports the package as not loaded.

#define BPL_ENTRY_POINT extern "C" __attribute__((visibility("default"), used))

// Bpl_<Unit>_Initialization: the unit's start-up, run in Contains order when the module loads.
#define BPL_UNIT_INITIALIZATION(Unit, ...)                                                         \
    BPL_ENTRY_POINT void Bpl_##Unit##_Initialization()                                             \
    {                                                                                              \
        (__VA_ARGS__)();                                                                           \
    }

// Bpl_<Unit>_Finalization: the unit's shut-down, run in reverse order before the module unloads.
#define BPL_UNIT_FINALIZATION(Unit, ...)                                                           \
    BPL_ENTRY_POINT void Bpl_##Unit##_Finalization()                                               \
    {                                                                                              \
        (__VA_ARGS__)();                                                                           \
    }

// Bpl_<Unit>_Register: a design package's registration procedure, run after every start-up.
#define BPL_UNIT_REGISTER(Unit, ...)                                                               \
    BPL_ENTRY_POINT void Bpl_##Unit##_Register()                                                   \
    {                                                                                              \
        (__VA_ARGS__)();                                                                           \
    }

// The signature of every entry point above.
using TBplEntryPoint = void (*)();
