// SPDX-License-Identifier: MIT
// The present HID interfaces, as Windows' device-setup library lists them.
// The library is bound at run time, so the program starts (and reports -3)
// on a system where it is missing rather than failing to load.
#include <stdlib.h>

#include <windows.h>
// Only for the records and the functions' declarations: setupapi.lib is
// never linked.
#include <setupapi.h>

#include "card_system.h"

// The HID interface class. hidclass.h declares it, but its definition lives
// in a library that this program does not link.
static const GUID GUID_DEVINTERFACE_HID = {
    0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

// The size fields must hold the sizes the library was built with; in a
// 32-bit process the interface detail is packed to 5 bytes (its size field
// and the first character of the path).
#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(SP_DEVICE_INTERFACE_DATA) == 28, "32-bit SP_DEVICE_INTERFACE_DATA");
static_assert(sizeof(SP_DEVINFO_DATA) == 28, "32-bit SP_DEVINFO_DATA");
static_assert(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) == 5, "32-bit SP_DEVICE_INTERFACE_DETAIL_DATA_A");
#endif

typedef decltype(&SetupDiGetClassDevsA) GetClassDevsFunction;
typedef decltype(&SetupDiEnumDeviceInterfaces) EnumDeviceInterfacesFunction;
typedef decltype(&SetupDiDestroyDeviceInfoList) DestroyDeviceInfoListFunction;
typedef decltype(&SetupDiEnumDeviceInfo) EnumDeviceInfoFunction;
typedef decltype(&SetupDiGetDeviceRegistryPropertyA) GetDeviceRegistryPropertyFunction;
typedef decltype(&SetupDiGetDeviceInterfaceDetailA) GetDeviceInterfaceDetailFunction;

static GetClassDevsFunction GetClassDevs;
static EnumDeviceInterfacesFunction EnumDeviceInterfaces;
static DestroyDeviceInfoListFunction DestroyDeviceInfoList;
static EnumDeviceInfoFunction EnumDeviceInfo;
static GetDeviceRegistryPropertyFunction GetDeviceRegistryProperty;
static GetDeviceInterfaceDetailFunction GetDeviceInterfaceDetail;

// The search state: the set, the interface last enumerated, and the buffers
// handed out for it.
static HDEVINFO gDeviceSet = INVALID_HANDLE_VALUE;
static SP_DEVICE_INTERFACE_DATA gInterface;
static unsigned gInterfaceIndex;
static char *gHardwareIds;
static char *gLocation;
static PSP_DEVICE_INTERFACE_DETAIL_DATA_A gDetail;

// GetProcAddress hands back a generic function pointer; going through
// void (*)(void) converts it without claiming the two types are alike.
template <typename Function>
static Function Bind(FARPROC found) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)(void)>(found));
}

// The six functions are looked up in this order, and a missing one stops
// the lookup there.
static int ResolveSetupFunctions(HMODULE library) {
    static const char *const kNames[] = {
        "SetupDiGetClassDevsA",
        "SetupDiEnumDeviceInterfaces",
        "SetupDiDestroyDeviceInfoList",
        "SetupDiEnumDeviceInfo",
        "SetupDiGetDeviceRegistryPropertyA",
        "SetupDiGetDeviceInterfaceDetailA",
    };
    enum { COUNT = sizeof kNames / sizeof kNames[0] };
    FARPROC found[COUNT];
    for (int i = 0; i < COUNT; i++) {
        found[i] = GetProcAddress(library, kNames[i]);
        if (found[i] == NULL) return 0;
    }
    GetClassDevs = Bind<GetClassDevsFunction>(found[0]);
    EnumDeviceInterfaces = Bind<EnumDeviceInterfacesFunction>(found[1]);
    DestroyDeviceInfoList = Bind<DestroyDeviceInfoListFunction>(found[2]);
    EnumDeviceInfo = Bind<EnumDeviceInfoFunction>(found[3]);
    GetDeviceRegistryProperty = Bind<GetDeviceRegistryPropertyFunction>(found[4]);
    GetDeviceInterfaceDetail = Bind<GetDeviceInterfaceDetailFunction>(found[5]);
    return 1;
}

// The library stays loaded for the rest of the run.
int CardInterfacesLoad(void) {
    HMODULE library = LoadLibraryA("setupapi.dll");
    if (library == NULL) return CARD_NO_SETUP_LIBRARY;
    return ResolveSetupFunctions(library) ? CARD_OK : CARD_NO_SETUP_LIBRARY;
}

void CardInterfacesBegin(void) {
    gDeviceSet = GetClassDevs(&GUID_DEVINTERFACE_HID, NULL, NULL, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
}

void CardInterfacesEnd(void) {
    free(gHardwareIds);
    gHardwareIds = NULL;
    free(gLocation);
    gLocation = NULL;
    free(gDetail);
    gDetail = NULL;
    // A set that was never obtained has nothing to release. One that fails
    // to be released is forgotten all the same: the search is over.
    if (gDeviceSet == INVALID_HANDLE_VALUE) return;
    DestroyDeviceInfoList(gDeviceSet);
    gDeviceSet = INVALID_HANDLE_VALUE;
}

int CardInterfaceExists(unsigned index) {
    if (gDeviceSet == INVALID_HANDLE_VALUE) return 0;
    gInterface.cbSize = sizeof gInterface;
    gInterfaceIndex = index;
    return EnumDeviceInterfaces(gDeviceSet, NULL, &GUID_DEVINTERFACE_HID, index, &gInterface) != FALSE;
}

// The first call of the two-call protocol tells how many bytes the answer
// takes, through a call that fails with ERROR_INSUFFICIENT_BUFFER; any other
// failure, or a size too small for the record, means there is no answer.
static int SizeQueryGave(BOOL answered, DWORD required, DWORD least) {
    if (!answered && GetLastError() != ERROR_INSUFFICIENT_BUFFER) return 0;
    return required >= least;
}

// A property of the device at index into *buffer (freed and made again),
// by the two-call protocol; *size is its size.
static CardFetch FetchProperty(unsigned index, DWORD property, char **buffer, DWORD *size) {
    SP_DEVINFO_DATA device;
    device.cbSize = sizeof device;
    if (!EnumDeviceInfo(gDeviceSet, index, &device)) return CARD_FETCH_FAILED;

    DWORD required = 0;
    BOOL answered = GetDeviceRegistryProperty(gDeviceSet, &device, property, NULL, NULL, 0, &required);
    if (!SizeQueryGave(answered, required, 1)) return CARD_FETCH_FAILED;
    free(*buffer);
    *buffer = (char *)malloc(required);
    if (*buffer == NULL) return CARD_FETCH_NO_MEMORY;
    if (!GetDeviceRegistryProperty(gDeviceSet, &device, property, NULL, (PBYTE)*buffer, required, NULL))
        return CARD_FETCH_FAILED;
    *size = required;
    return CARD_FETCHED;
}

CardFetch CardInterfaceHardwareIds(unsigned index, const char **list, size_t *size) {
    DWORD required;
    CardFetch fetched = FetchProperty(index, SPDRP_HARDWAREID, &gHardwareIds, &required);
    if (fetched != CARD_FETCHED) return fetched;
    *list = gHardwareIds;
    *size = required;
    return CARD_FETCHED;
}

// A text, which must end inside the buffer even if the library left it
// unterminated; an empty one tells nothing.
CardFetch CardInterfacePort(unsigned index, const char **port) {
    DWORD required;
    CardFetch fetched = FetchProperty(index, SPDRP_LOCATION_INFORMATION, &gLocation, &required);
    if (fetched != CARD_FETCHED) return fetched;
    gLocation[required - 1] = '\0';
    if (gLocation[0] == '\0') return CARD_FETCH_FAILED;
    *port = gLocation;
    return CARD_FETCHED;
}

CardFetch CardInterfacePath(unsigned index, const char **path) {
    // The detail belongs to the interface record of the last enumeration.
    if (index != gInterfaceIndex) return CARD_FETCH_FAILED;

    DWORD required = 0;
    BOOL answered = GetDeviceInterfaceDetail(gDeviceSet, &gInterface, NULL, 0, &required, NULL);
    if (!SizeQueryGave(answered, required, sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A))) return CARD_FETCH_FAILED;
    free(gDetail);
    gDetail = (PSP_DEVICE_INTERFACE_DETAIL_DATA_A)malloc(required);
    if (gDetail == NULL) return CARD_FETCH_NO_MEMORY;
    gDetail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    if (!GetDeviceInterfaceDetail(gDeviceSet, &gInterface, gDetail, required, NULL, NULL)) return CARD_FETCH_FAILED;
    // The path is opened as a C string: it must end inside the buffer even
    // if the library left it unterminated.
    ((char *)gDetail)[required - 1] = '\0';
    *path = gDetail->DevicePath;
    return CARD_FETCHED;
}
