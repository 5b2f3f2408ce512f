// SPDX-License-Identifier: MIT
// kvt7upload's own logic, without a database: the ids it derives, the lines
// it takes as records or puts aside, the text it can store, its settings,
// and the state it keeps on disk.
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "temp_tree.h"
#include "upload_batch.h"
#include "upload_options.h"
#include "upload_state.h"

// A complete record line that the batch accepts; the batch test derives a second record from it by
// changing the host.
static const char kRecord[] =
    "{\"tool\":\"kvt7batch\",\"version\":\"1.1.0\",\"host\":\"bench-3\",\"started\":\"2026-12-13T10:00:00.123Z\","
    "\"finished\":\"2026-12-13T10:00:00.935Z\",\"duration_ms\":812,\"path\":null,\"hardware_id\":null,"
    "\"serial\":null,\"identification\":null,\"result_code\":-1,\"outcome\":\"refused\",\"tests\":[]}";

// The same ids as python3's uuid.uuid5(UUID(kUploadIdNamespace), line).
TEST(UploadDeriveId, IsTheNamespacedVersion5UuidOfTheLinesBytes) {
    const struct {
        const char *line;
        const char *id;
    } cases[] = {
        {"", "b8e4f570-3782-5d00-997e-3e825fc384a8"},
        {"{\"tool\":\"kvt7batch\"}", "8fa33116-f90b-59c7-a245-eea05a0d0598"},
        {"garbage", "b1bd6a69-7af8-5b03-b4da-5b40520c7313"},
    };
    for (const auto &c : cases) {
        char id[UPLOAD_ID_SIZE];
        // The length is passed explicitly, so the id covers exactly these bytes; the empty line
        // gets an id of its own too.
        UploadDeriveId(c.line, strlen(c.line), id);
        EXPECT_STREQ(id, c.id) << c.line;
    }
}

TEST(UploadBatch, TakesRecordsAndPutsAsideTheRestWithTheirPlaces) {
    UploadBatch batch;
    std::string record = kRecord, other = record;
    other.replace(other.find("bench-3"), 7, "bench-4");
    const struct {
        std::string line;
        bool tooLong;
        bool record;
        const char *reason;
    } lines[] = {
        {record, false, true, ""},
        {"garbage", false, false, "not JSON"},
        {"{\"tool\":\"kvt7batch\"}", false, false, "missing field version"},
        {record, true, false, "line too long"},
        {other, false, true, ""},
    };
    // Lines start at offset 100, and each line ends one byte past its text for its newline; for
    // example, "garbage" ends 8 bytes after its start.
    long long offset = 100;
    for (const auto &line : lines) {
        // The fourth line holds a valid record, but because it is flagged too long it is put aside
        // with "line too long".
        UploadAddLine(&batch, line.line.data(), line.line.size(), offset, offset + (long long)line.line.size() + 1,
                      line.tooLong);
        offset += (long long)line.line.size() + 1;
    }
    ASSERT_EQ(batch.lines.size(), 5u);
    EXPECT_EQ(batch.records, 2u);
    // The batch's end is where the last line added ends, whether that line was a record or not.
    EXPECT_EQ(batch.end, offset);
    long long at = 100;
    for (size_t i = 0; i < 5; i++) {
        EXPECT_EQ(batch.lines[i].record, lines[i].record) << i;
        EXPECT_EQ(batch.lines[i].reason, lines[i].reason) << i;
        EXPECT_EQ(batch.lines[i].offset, at) << i;
        // The bytes of every line, including those put aside, can be read back through
        // UploadLineBytes.
        EXPECT_EQ(std::string(UploadLineBytes(batch, batch.lines[i]), batch.lines[i].length), lines[i].line) << i;
        at += (long long)lines[i].line.size() + 1;
    }
    // What the statement takes: the records alone, in order, with their ids.
    std::string ids, text;
    // Lines put aside are left out: ids are joined by commas and texts by newlines, with no
    // trailing newline.
    UploadRecordsText(batch, &ids, &text);
    char first[UPLOAD_ID_SIZE], second[UPLOAD_ID_SIZE];
    UploadDeriveId(record.data(), record.size(), first);
    UploadDeriveId(other.data(), other.size(), second);
    EXPECT_EQ(ids, std::string(first) + "," + second);
    EXPECT_EQ(text, record + "\n" + other);

    // Clearing empties the lines and the bytes and sets the record count back to zero.
    UploadClearBatch(&batch);
    EXPECT_TRUE(batch.lines.empty());
    EXPECT_EQ(batch.records, 0u);
    EXPECT_TRUE(batch.bytes.empty());
}

// Each byte of a sequence that is not valid gets its own U+FFFD, so the overlong C0 AF becomes two
// replacements and the four bytes past U+10FFFF become four.
TEST(UploadValidText, ReplacesWhatIsNotUtf8AndNul) {
    const std::string fffd = "\xEF\xBF\xBD";
    const struct {
        std::string bytes, text;
    } cases[] = {
        {"plain text", "plain text"},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {"a\xFF" "b", "a" + fffd + "b"},
        {"\xC0\xAF", fffd + fffd},                  // overlong
        {"\xED\xA0\x80", fffd + fffd + fffd},       // a surrogate
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // past U+10FFFF
        {"end\xE2\x82", "end" + fffd + fffd},       // cut short
        {std::string("a\0b", 3), "a" + fffd + "b"},
    };
    // The size is passed explicitly because one case holds a NUL byte.
    for (const auto &c : cases) EXPECT_EQ(UploadValidText(c.bytes.data(), c.bytes.size()), c.text) << c.bytes;
}

// Puts the program name in front as argv[0]; the argv pointers point into this by-value copy of
// words, which outlives the call.
static bool Parse(std::vector<std::string> words, UploadOptions *options, std::string *error) {
    std::vector<char *> argv;
    words.insert(words.begin(), "kvt7upload");
    for (std::string &word : words) argv.push_back(&word[0]);
    char text[512] = "";
    bool parsed = UploadParseOptions((int)argv.size(), argv.data(), options, text, sizeof text);
    *error = text;
    return parsed;
}

TEST(UploadOptions, CommandLines) {
    const struct {
        std::vector<std::string> words;
        const char *error;  // "" when it parses
    } cases[] = {
        {{}, ""},
        {{"--once", "--database", "service=line", "--state=/tmp/s", "a.jsonl", "b.jsonl"}, ""},
        {{"--", "--odd-name.jsonl"}, ""},
        {{"--bogus"}, "option inconnue : --bogus"},
        {{"--once", "--once"}, "option donnee deux fois : --once"},
        {{"--database"}, "valeur manquante apres --database"},
        {{"--state="}, "--state sans dossier"},
        {{"--help", "--once"}, "--help s'emploie seule"},
        {{""}, "nom de fichier vide"},
    };
    for (const auto &c : cases) {
        UploadOptions options;
        std::string error;
        // A case must parse exactly when its expected error is empty.
        EXPECT_EQ(Parse(c.words, &options, &error), c.error[0] == '\0') << error;
        // An empty expected error is always found at position 0, so only the failing cases check
        // the message.
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    UploadOptions options;
    std::string error;
    // The value after --database is taken as a single word, spaces included.
    ASSERT_TRUE(Parse({"--once", "--database", "host=db user=s1", "--state=/tmp/s", "a", "b"}, &options, &error));
    EXPECT_TRUE(options.once);
    EXPECT_EQ(options.database, "host=db user=s1");
    EXPECT_EQ(options.state, "/tmp/s");
    EXPECT_EQ(options.files, (std::vector<std::string>{"a", "b"}));
}

TEST(UploadOptions, TheConfigurationGivesDefaultsTheCommandLineOverrides) {
    UploadOptions options;
    // These defaults hold before any configuration is read.
    EXPECT_EQ(options.state, kUploadDefaultState);
    EXPECT_EQ(options.files, std::vector<std::string>{kUploadDefaultFile});
    char error[256] = "";
    // The configuration is accepted with comment and blank lines, spaces around keys and values,
    // and a CRLF ending; each file line adds to the list.
    ASSERT_TRUE(UploadReadConfig("# the line's database\n\n database = host=db dbname=kvt7 sslmode=verify-full \n"
                                 "state=/srv/up\nfile = /a.jsonl\nfile=/b.jsonl\r\n",
                                 &options, error, sizeof error))
        << error;
    EXPECT_EQ(options.database, "host=db dbname=kvt7 sslmode=verify-full");
    EXPECT_EQ(options.state, "/srv/up");
    EXPECT_EQ(options.files, (std::vector<std::string>{"/a.jsonl", "/b.jsonl"}));
    std::string words;
    // The command line overrides only what it gives: state is replaced, the file list is replaced
    // whole rather than added to, and the database from the configuration stays.
    ASSERT_TRUE(Parse({"--state", "/tmp/mine", "c.jsonl"}, &options, &words)) << words;
    EXPECT_EQ(options.database, "host=db dbname=kvt7 sslmode=verify-full");
    EXPECT_EQ(options.state, "/tmp/mine");
    EXPECT_EQ(options.files, std::vector<std::string>{"c.jsonl"});

    const struct {
        const char *text, *error;
    } bad[] = {
        {"database\n", "ligne 1 : pas de cle = valeur"},
        {"database host=db\n", "ligne 1 : cle inconnue database host"},
        {"\n# x\nuser = s1\n", "ligne 3 : cle inconnue user"},
        {"file =\n", "ligne 1 : file sans valeur"},
    };
    for (const auto &c : bad) {
        // Each bad text is read into fresh options, so an earlier case cannot affect it.
        UploadOptions fresh;
        EXPECT_FALSE(UploadReadConfig(c.text, &fresh, error, sizeof error)) << c.text;
        EXPECT_NE(std::string(error).find(c.error), std::string::npos) << error;
    }
}

class UploadStateTest : public TempTreeTest {};

TEST_F(UploadStateTest, PlacesSurviveASaveAndLoad) {
    std::vector<UploadPlace> places;
    char error[512];
    // A state folder with nothing saved in it loads without error and gives no places.
    ASSERT_TRUE(UploadLoadState(root, &places, error, sizeof error)) << error;
    EXPECT_TRUE(places.empty());
    size_t first = UploadPlaceOf(&places, "/var/lib/kvt7test/records.jsonl");
    size_t second = UploadPlaceOf(&places, "/srv/a file with spaces.jsonl");
    // Asking again for a key already held returns its existing index instead of adding a
    // duplicate.
    EXPECT_EQ(UploadPlaceOf(&places, "/var/lib/kvt7test/records.jsonl"), first);
    // This offset does not fit in 32 bits, so the round trip also checks that its full width
    // survives.
    places[first].offset = 123456789012LL;
    places[first].device = 2049;
    places[first].inode = 77;
    places[second].offset = 5;
    ASSERT_TRUE(UploadSaveState(root, places, error, sizeof error)) << error;

    std::vector<UploadPlace> loaded;
    ASSERT_TRUE(UploadLoadState(root, &loaded, error, sizeof error)) << error;
    ASSERT_EQ(loaded.size(), 2u);
    for (size_t p = 0; p < 2; p++) {
        // Places come back in the order they were saved.
        EXPECT_EQ(loaded[p].key, places[p].key);
        EXPECT_EQ(loaded[p].offset, places[p].offset);
        EXPECT_EQ(loaded[p].device, places[p].device);
        EXPECT_EQ(loaded[p].inode, places[p].inode);
    }
    // Nothing half-written is left beside it.
    EXPECT_NE(access((root + "/offsets.new").c_str(), F_OK), 0);
}

TEST_F(UploadStateTest, AStateFolderThatCannotBeWrittenIsAnError) {
    std::vector<UploadPlace> places(1);
    places[0].key = "/x";
    char error[512];
    // The error names the temporary file that could not be written, with its path.
    EXPECT_FALSE(UploadSaveState(root + "/missing", places, error, sizeof error));
    EXPECT_NE(std::string(error).find("missing/offsets.new"), std::string::npos) << error;
}
