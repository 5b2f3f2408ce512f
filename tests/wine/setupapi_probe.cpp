// SPDX-License-Identifier: MIT
// Proves that the stand-in setupapi.dll refuses what the real library
// refuses: a record size field other than the platform's (the fault the
// wine tier must catch in kvt7test.exe), and a set released twice. Loads
// setupapi.dll from its own folder, expects one scripted interface, and
// prints one line per call: the size or step tried, then "taken" or
// "refused, error N".
#include <stdio.h>

#include <windows.h>
#include <setupapi.h>

static const GUID kHidInterfaceClass = {
    0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

static decltype(&SetupDiGetClassDevsA) GetClassDevs;
static decltype(&SetupDiEnumDeviceInterfaces) EnumDeviceInterfaces;
static decltype(&SetupDiDestroyDeviceInfoList) DestroyDeviceInfoList;
static decltype(&SetupDiEnumDeviceInfo) EnumDeviceInfo;
static decltype(&SetupDiGetDeviceInterfaceDetailA) GetDeviceInterfaceDetail;

template <typename Function>
static int Bind(HMODULE library, const char *name, Function *function) {
    FARPROC found = GetProcAddress(library, name);
    *function = reinterpret_cast<Function>(reinterpret_cast<void (*)(void)>(found));
    return found != NULL;
}

static void Outcome(const char *what, unsigned long size, BOOL taken) {
    if (taken) {
        printf("%s %lu: taken\n", what, size);
    } else {
        printf("%s %lu: refused, error %lu\n", what, size, GetLastError());
    }
}

static void TryInterfaceSizes(HDEVINFO set, SP_DEVICE_INTERFACE_DATA *kept) {
    static const DWORD kSizes[] = {8, 32, sizeof(SP_DEVICE_INTERFACE_DATA)};
    for (DWORD size : kSizes) {
        kept->cbSize = size;
        Outcome("SP_DEVICE_INTERFACE_DATA", size, EnumDeviceInterfaces(set, NULL, &kHidInterfaceClass, 0, kept));
    }
}

static void TryDeviceSizes(HDEVINFO set) {
    static const DWORD kSizes[] = {8, 32, sizeof(SP_DEVINFO_DATA)};
    for (DWORD size : kSizes) {
        SP_DEVINFO_DATA device;
        device.cbSize = size;
        Outcome("SP_DEVINFO_DATA", size, EnumDeviceInfo(set, 0, &device));
    }
}

// 8 is the size field a 64-bit caller would use; 6 the record's size
// without the platform's packing.
static void TryDetailSizes(HDEVINFO set, SP_DEVICE_INTERFACE_DATA *interfaceData) {
    static const DWORD kSizes[] = {8, 6, sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)};
    union {
        SP_DEVICE_INTERFACE_DETAIL_DATA_A detail;
        char bytes[512];
    } buffer;
    for (DWORD size : kSizes) {
        buffer.detail.cbSize = size;
        Outcome("SP_DEVICE_INTERFACE_DETAIL_DATA_A", size,
                GetDeviceInterfaceDetail(set, interfaceData, &buffer.detail, sizeof buffer, NULL, NULL));
    }
}

int main(void) {
    HMODULE library = LoadLibraryA("setupapi.dll");
    if (library == NULL || !Bind(library, "SetupDiGetClassDevsA", &GetClassDevs) ||
        !Bind(library, "SetupDiEnumDeviceInterfaces", &EnumDeviceInterfaces) ||
        !Bind(library, "SetupDiDestroyDeviceInfoList", &DestroyDeviceInfoList) ||
        !Bind(library, "SetupDiEnumDeviceInfo", &EnumDeviceInfo) ||
        !Bind(library, "SetupDiGetDeviceInterfaceDetailA", &GetDeviceInterfaceDetail)) {
        printf("setupapi.dll or one of its functions is missing\n");
        return 1;
    }
    HDEVINFO set = GetClassDevs(&kHidInterfaceClass, NULL, NULL, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    SP_DEVICE_INTERFACE_DATA interfaceData;
    TryInterfaceSizes(set, &interfaceData);
    TryDeviceSizes(set);
    TryDetailSizes(set, &interfaceData);
    Outcome("release", 1, DestroyDeviceInfoList(set));
    Outcome("release", 2, DestroyDeviceInfoList(set));
    return 0;
}
