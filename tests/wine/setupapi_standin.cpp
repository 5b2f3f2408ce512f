// SPDX-License-Identifier: MIT
// A stand-in for Windows' setupapi.dll: the six functions kvt7test.exe
// binds, over a scripted list of HID interfaces. It holds the caller to the
// rules the library's documentation states (record sizes, the two-call size
// protocol, one release per set) and writes down every breach, so that a
// scenario whose exe breaks one fails even where the real library would
// have let it pass.
//
// KVT7_SETUPAPI_SCRIPT names the script: one interface per line,
//   HARDWARE-IDS PATH [FAULT]
// where HARDWARE-IDS is the device's hardware-ID list, its texts separated
// by "|", PATH the interface's path, a blank in it written %20, and FAULT
// one of
//   ids-fail      the hardware-ID property cannot be read
//   ids-huge      its size query asks for more memory than there is
//   detail-fail   the interface detail cannot be read
//   detail-huge   its size query asks for more memory than there is
// Lines starting with "#" and empty lines are skipped. Each device's
// location (SPDRP_LOCATION_INFORMATION) is "Port_#000N.Hub_#0001", N its
// line's number among the interfaces, from 1.
// KVT7_SETUPAPI_REPORT names the report file: every breach as it happens,
// and at unload how many sets were made and released. KVT7_SETUPAPI_LOADED
// names a file made at load: a sign, readable from outside without touching
// the program's console, that the program has begun its search.
#define _SETUPAPI_
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <windows.h>
#include <setupapi.h>

// The sizes a 32-bit caller must put in the records: without the platform's
// packing the stand-in would hold the caller to the wrong ones.
static_assert(sizeof(SP_DEVICE_INTERFACE_DATA) == 28 && sizeof(SP_DEVINFO_DATA) == 28 &&
                  sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) == 5,
              "32-bit record sizes");

static const GUID kHidInterfaceClass = {
    0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

// A size the caller cannot allocate in a 32-bit process.
static const DWORD kHugeSize = 0xFFFFFFF0;

enum { MAX_INTERFACES = 16, LINE_SIZE = 512 };

enum Fault { NO_FAULT, IDS_FAIL, IDS_HUGE, DETAIL_FAIL, DETAIL_HUGE };

struct Interface {
    char hardwareIds[LINE_SIZE];  // as REG_MULTI_SZ: texts, then an empty one
    DWORD hardwareIdsSize;
    char path[LINE_SIZE];
    Fault fault;
};

static Interface gInterfaces[MAX_INTERFACES];
static unsigned gInterfaceCount;

// The one set this library hands out; its address is the handle.
static int gSet;
static int gSetLive;
static int gSetsMade;
static int gSetsReleased;

static void Report(const char *format, ...) {
    char path[MAX_PATH];
    DWORD length = GetEnvironmentVariableA("KVT7_SETUPAPI_REPORT", path, sizeof path);
    if (length == 0 || length >= sizeof path) return;
    char line[LINE_SIZE];
    va_list arguments;
    va_start(arguments, format);
    int written = vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    if (written < 0) return;
    HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD done;
    if (!WriteFile(file, line, (DWORD)strlen(line), &done, NULL)) done = 0;
    CloseHandle(file);
}

static Fault ParseFault(const char *word) {
    static const char *const kWords[] = {"", "ids-fail", "ids-huge", "detail-fail", "detail-huge"};
    for (int fault = NO_FAULT; fault <= DETAIL_HUGE; fault++) {
        if (strcmp(word, kWords[fault]) == 0) return (Fault)fault;
    }
    Report("script: unknown fault \"%s\"\n", word);
    return NO_FAULT;
}

// "A|B|C" becomes "A\0B\0C\0\0".
static void SetHardwareIds(Interface *entry, const char *ids) {
    size_t length = strlen(ids);
    memcpy(entry->hardwareIds, ids, length + 1);
    for (size_t i = 0; i < length; i++) {
        if (entry->hardwareIds[i] == '|') entry->hardwareIds[i] = '\0';
    }
    entry->hardwareIds[length + 1] = '\0';
    entry->hardwareIdsSize = (DWORD)length + 2;
}

static void SetPath(Interface *entry, const char *path) {
    char *to = entry->path;
    for (const char *from = path; *from != '\0'; from++) {
        if (strncmp(from, "%20", 3) == 0) {
            *to++ = ' ';
            from += 2;
        } else {
            *to++ = *from;
        }
    }
    *to = '\0';
}

static void ParseLine(char *line) {
    char ids[LINE_SIZE], path[LINE_SIZE], fault[LINE_SIZE] = "";
    if (line[0] == '#' || sscanf(line, "%511s", ids) != 1) return;
    if (gInterfaceCount == MAX_INTERFACES || sscanf(line, "%511s %511s %511s", ids, path, fault) < 2 ||
        strlen(ids) > LINE_SIZE - 2) {
        Report("script: bad line \"%s\"\n", line);
        return;
    }
    Interface *entry = &gInterfaces[gInterfaceCount++];
    SetHardwareIds(entry, ids);
    SetPath(entry, path);
    entry->fault = ParseFault(fault);
}

static void LoadScript(void) {
    char name[MAX_PATH];
    DWORD length = GetEnvironmentVariableA("KVT7_SETUPAPI_SCRIPT", name, sizeof name);
    if (length == 0 || length >= sizeof name) return;
    FILE *script = fopen(name, "r");
    if (script == NULL) {
        Report("script: cannot open %s\n", name);
        return;
    }
    char line[LINE_SIZE];
    while (fgets(line, sizeof line, script) != NULL) ParseLine(line);
    fclose(script);
}

static void MarkLoaded(void) {
    char path[MAX_PATH];
    DWORD length = GetEnvironmentVariableA("KVT7_SETUPAPI_LOADED", path, sizeof path);
    if (length == 0 || length >= sizeof path) return;
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        LoadScript();
        MarkLoaded();
    }
    if (reason == DLL_PROCESS_DETACH) Report("sets made %d, released %d\n", gSetsMade, gSetsReleased);
    return TRUE;
}

static BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// A breach of the documented rules: written down, then refused as the
// library would refuse it.
static BOOL Breach(DWORD error, const char *format, ...) {
    char text[LINE_SIZE];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    Report("breach: %s\n", text);
    return Fail(error);
}

static int SetIsLive(HDEVINFO set) {
    return set == (HDEVINFO)&gSet && gSetLive;
}

// The records this library fills carry the interface's number in their
// Reserved field, to tell later calls which one they are about.
static const Interface *InterfaceOf(ULONG_PTR reserved) {
    if (reserved == 0 || reserved > gInterfaceCount) return NULL;
    return &gInterfaces[reserved - 1];
}

// Every record handed in carries its size, which must be the platform's:
// that is how the library tells which layout the caller uses.
static BOOL RecordSizeIs(const DWORD *cbSize, size_t expected, const char *record) {
    if (cbSize != NULL && *cbSize == expected) return TRUE;
    return Breach(ERROR_INVALID_USER_BUFFER, "%s size %lu, not %u", record, cbSize ? (unsigned long)*cbSize : 0UL,
                  (unsigned)expected);
}

HDEVINFO WINAPI SetupDiGetClassDevsA(const GUID *classGuid, PCSTR enumerator, HWND parent, DWORD flags) {
    if (classGuid == NULL || !IsEqualGUID(*classGuid, kHidInterfaceClass) || enumerator != NULL || parent != NULL ||
        flags != (DIGCF_PRESENT | DIGCF_DEVICEINTERFACE)) {
        Breach(ERROR_INVALID_PARAMETER, "SetupDiGetClassDevsA: not the present HID interfaces (flags 0x%lx)",
               (unsigned long)flags);
        return INVALID_HANDLE_VALUE;
    }
    gSetsMade++;
    gSetLive = 1;
    return (HDEVINFO)&gSet;
}

WINBOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO set) {
    if (!SetIsLive(set)) return Breach(ERROR_INVALID_HANDLE, "SetupDiDestroyDeviceInfoList: no live set");
    gSetLive = 0;
    gSetsReleased++;
    return TRUE;
}

WINBOOL WINAPI SetupDiEnumDeviceInterfaces(HDEVINFO set, PSP_DEVINFO_DATA, const GUID *classGuid, DWORD index,
                                           PSP_DEVICE_INTERFACE_DATA data) {
    if (!SetIsLive(set)) return Breach(ERROR_INVALID_HANDLE, "SetupDiEnumDeviceInterfaces: no live set");
    if (classGuid == NULL || !IsEqualGUID(*classGuid, kHidInterfaceClass))
        return Breach(ERROR_INVALID_PARAMETER, "SetupDiEnumDeviceInterfaces: not the HID class");
    if (!RecordSizeIs(data ? &data->cbSize : NULL, sizeof(SP_DEVICE_INTERFACE_DATA), "SP_DEVICE_INTERFACE_DATA")) return FALSE;
    if (index >= gInterfaceCount) return Fail(ERROR_NO_MORE_ITEMS);
    data->InterfaceClassGuid = kHidInterfaceClass;
    data->Flags = SPINT_ACTIVE;
    data->Reserved = index + 1;
    return TRUE;
}

WINBOOL WINAPI SetupDiEnumDeviceInfo(HDEVINFO set, DWORD index, PSP_DEVINFO_DATA data) {
    if (!SetIsLive(set)) return Breach(ERROR_INVALID_HANDLE, "SetupDiEnumDeviceInfo: no live set");
    if (!RecordSizeIs(data ? &data->cbSize : NULL, sizeof(SP_DEVINFO_DATA), "SP_DEVINFO_DATA")) return FALSE;
    if (index >= gInterfaceCount) return Fail(ERROR_NO_MORE_ITEMS);
    memset(&data->ClassGuid, 0, sizeof data->ClassGuid);
    data->DevInst = index + 1;
    data->Reserved = index + 1;
    return TRUE;
}

// The two-call protocol: with no buffer the size must be 0, and the call
// tells the size needed; a buffer too small is refused the same way.
// Returns TRUE when the buffer takes size bytes.
static BOOL Fits(DWORD size, const void *buffer, DWORD bufferSize, PDWORD required) {
    if (buffer == NULL && bufferSize != 0)
        return Breach(ERROR_INVALID_USER_BUFFER, "no buffer but a buffer size of %lu", (unsigned long)bufferSize);
    if (required != NULL) *required = size;
    if (buffer == NULL || bufferSize < size) return Fail(ERROR_INSUFFICIENT_BUFFER);
    return TRUE;
}

WINBOOL WINAPI SetupDiGetDeviceRegistryPropertyA(HDEVINFO set, PSP_DEVINFO_DATA device, DWORD property,
                                                 PDWORD type, PBYTE buffer, DWORD bufferSize, PDWORD required) {
    if (!SetIsLive(set)) return Breach(ERROR_INVALID_HANDLE, "SetupDiGetDeviceRegistryPropertyA: no live set");
    if (!RecordSizeIs(device ? &device->cbSize : NULL, sizeof(SP_DEVINFO_DATA), "SP_DEVINFO_DATA")) return FALSE;
    const Interface *entry = InterfaceOf(device->Reserved);
    if (entry == NULL) return Breach(ERROR_INVALID_PARAMETER, "a device record this set never filled");
    if (property == SPDRP_LOCATION_INFORMATION) {
        // As Windows gives a USB device's: its port on its hub, here the
        // interface's number on the first hub.
        char location[32];
        DWORD size = (DWORD)snprintf(location, sizeof location, "Port_#%04u.Hub_#0001", (unsigned)device->Reserved) + 1;
        if (!Fits(size, buffer, bufferSize, required)) return FALSE;
        if (type != NULL) *type = REG_SZ;
        memcpy(buffer, location, size);
        return TRUE;
    }
    if (property != SPDRP_HARDWAREID || entry->fault == IDS_FAIL) return Fail(ERROR_INVALID_DATA);
    DWORD size = entry->fault == IDS_HUGE ? kHugeSize : entry->hardwareIdsSize;
    if (!Fits(size, buffer, bufferSize, required)) return FALSE;
    if (type != NULL) *type = REG_MULTI_SZ;
    memcpy(buffer, entry->hardwareIds, size);
    return TRUE;
}

WINBOOL WINAPI SetupDiGetDeviceInterfaceDetailA(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA data,
                                                PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail, DWORD detailSize,
                                                PDWORD required, PSP_DEVINFO_DATA) {
    if (!SetIsLive(set)) return Breach(ERROR_INVALID_HANDLE, "SetupDiGetDeviceInterfaceDetailA: no live set");
    if (!RecordSizeIs(data ? &data->cbSize : NULL, sizeof(SP_DEVICE_INTERFACE_DATA), "SP_DEVICE_INTERFACE_DATA")) return FALSE;
    const Interface *entry = InterfaceOf(data->Reserved);
    if (entry == NULL) return Breach(ERROR_INVALID_PARAMETER, "an interface record this set never filled");
    if (detail != NULL &&
        !RecordSizeIs(&detail->cbSize, sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A), "SP_DEVICE_INTERFACE_DETAIL_DATA_A"))
        return FALSE;
    if (entry->fault == DETAIL_FAIL) return Fail(ERROR_INVALID_DATA);
    size_t pathSize = strlen(entry->path) + 1;
    DWORD size = entry->fault == DETAIL_HUGE
                     ? kHugeSize
                     : (DWORD)(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) + pathSize);
    if (!Fits(size, detail, detailSize, required)) return FALSE;
    memcpy(detail->DevicePath, entry->path, pathSize);
    return TRUE;
}
