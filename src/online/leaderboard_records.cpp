/*
 * Turns the leaderboard's records into JSON text and back. Both row types share one template for
 * writing and one for reading, and the full response is assembled from those rows. Each read fills
 * a local record and moves it into the caller's only once the whole of it has been read.
 */
#include "online/leaderboard_records.h"

#include <optional>
#include <utility>

#include "platform/net/json_record.h"

namespace ot {

namespace {

// A field added here has to be added to readRow under the same key, or it is sent but not read
// back.
template <class Row>
JsonRecordWriter rowWriter(const Row& row) {
    JsonRecordWriter w;
    w.add("playerId", row.playerId).add("playerName", row.playerName).add("levelName", row.levelName);
    w.add("score", row.score);
    return w;
}

template <class Row>
bool readRow(JsonRecordReader& reader, Row& out, std::string& error) {
    Row row;
    // The chain stops at the first field that fails, so reader.error() describes that field when
    // it is copied below.
    const bool ok = reader.read("playerId", row.playerId) && reader.read("playerName", row.playerName) &&
                    reader.read("levelName", row.levelName) && reader.read("score", row.score);
    if (!ok) {
        error = reader.error();
        return false;
    }
    out = std::move(row);
    return true;
}

bool readRows(JsonRecordReader& reader, const std::string& key, std::vector<GetLeaderboardDTO>& out,
              std::string& error) {
    std::vector<JsonRecordReader> elements;
    if (!reader.read(key, elements)) {
        error = reader.error();
        return false;
    }
    // Rows collect in a separate list, so a bad element late in the array leaves out untouched; on
    // success out is replaced, not appended to.
    std::vector<GetLeaderboardDTO> rows(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (!readRow(elements[i], rows[i], error)) {
            // Puts the position before the field's message: a failure in the second row of
            // playerData starts with "playerData[1]: ".
            error = key + "[" + std::to_string(i) + "]: " + error;
            return false;
        }
    }
    out = std::move(rows);
    return true;
}

template <class Row>
bool rowFromJson(const std::string& text, Row& out, std::string& error) {
    std::optional<JsonRecordReader> reader = JsonRecordReader::parseObject(text, error);
    // When parsing fails, the empty reader short-circuits the test and error keeps what
    // parseObject wrote.
    return reader && readRow(*reader, out, error);
}

}  // namespace

std::string toJson(const PlayerScoreDTO& record) { return rowWriter(record).text(); }

std::string toJson(const GetLeaderboardDTO& record) { return rowWriter(record).text(); }

std::string toJson(const GetLeaderboardResponse& record) {
    std::vector<JsonRecordWriter> top;
    top.reserve(record.leaderboardData.size());
    for (const auto& row : record.leaderboardData) top.push_back(rowWriter(row));
    std::vector<JsonRecordWriter> own;
    own.reserve(record.playerData.size());
    for (const auto& row : record.playerData) own.push_back(rowWriter(row));
    JsonRecordWriter w;
    w.add("isSuccess", record.isSuccess).add("leaderboardData", top).add("playerData", own);
    w.add("playerRank", record.playerRank);
    return w.text();
}

bool fromJson(const std::string& text, PlayerScoreDTO& out, std::string& error) {
    return rowFromJson(text, out, error);
}

bool fromJson(JsonRecordReader& reader, PlayerScoreDTO& out, std::string& error) {
    return readRow(reader, out, error);
}

bool fromJson(const std::string& text, GetLeaderboardDTO& out, std::string& error) {
    return rowFromJson(text, out, error);
}

bool fromJson(const std::string& text, GetLeaderboardResponse& out, std::string& error) {
    std::optional<JsonRecordReader> reader = JsonRecordReader::parseObject(text, error);
    if (!reader) return false;
    GetLeaderboardResponse response;
    // When several fields are bad, the error names the first in this reading order, whatever their
    // order in the text.
    if (!reader->read("isSuccess", response.isSuccess) || !reader->read("playerRank", response.playerRank)) {
        error = reader->error();
        return false;
    }
    if (!readRows(*reader, "leaderboardData", response.leaderboardData, error) ||
        !readRows(*reader, "playerData", response.playerData, error))
        return false;
    out = std::move(response);
    return true;
}

}  // namespace ot
