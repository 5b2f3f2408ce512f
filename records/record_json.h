// SPDX-License-Identifier: MIT
// RapidJSON, as every reader of records includes it: with its SSE2 scans
// where the target has SSE2 (every x86-64; the 32-bit exe may run on a
// processor without it), the same in every file that includes it.
#ifndef KVT7_RECORD_JSON_H
#define KVT7_RECORD_JSON_H

#if defined(__SSE2__) || defined(_M_X64)
#define RAPIDJSON_SSE2
#endif

#include <rapidjson/allocators.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#endif
