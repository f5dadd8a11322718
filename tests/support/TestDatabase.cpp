/*
 * Creates the directory database in a temporary folder on construction. Each helper opens its own
 * attachment and transaction, does one job and lets both go; writes commit, reads do not. cp1251
 * turns the tests' UTF-8 literals into the single-byte text the rows are stored in.
 */
#include "tests/support/TestDatabase.h"

#include "fbclient/FbAttachment.h"
#include "fbclient/FbBlob.h"
#include "fbclient/FbStatement.h"
#include "fbclient/FbTransaction.h"
#include "tools/DirectorySchema.h"

#include <algorithm>
#include <stdexcept>

namespace testsupport {

TestDatabase::TestDatabase() {
    tools::DirectoryDatabase::create(path());
}

void TestDatabase::insert(const std::vector<RawSubscriber>& rows) const {
    fb::Attachment att = tools::DirectoryDatabase::attach(path());
    // nowait makes a lock conflict fail at once instead of waiting for the other transaction.
    fb::Transaction tr(att, {"write", "nowait", "read_committed", "rec_version"});
    {
        // Prepared once and re-run for every row; its block ends before the commit.
        fb::Statement st(att, tr,
                         "INSERT INTO TSPR (PID, N_TELEFONA, FIO, ULICA, N_DOMA, N_KVARTIRI, POMETKI, DRUGI, "
                         "RABOTA, RODICHI, UCHEBA, FOTO) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        std::int32_t maxPid = 0;
        for (const auto& r : rows) {
            // nullopt is passed as std::monostate, the value used here for NULL.
            auto text = [](const std::optional<std::string>& v) -> fb::ParamValue {
                if (v)
                    return *v;
                return std::monostate{};
            };
            st.setInt(0, r.pid);
            st.setParam(1, text(r.phone));
            st.setParam(2, text(r.name));
            st.setParam(3, text(r.street));
            st.setParam(4, text(r.house));
            st.setParam(5, text(r.flat));
            st.setParam(6, text(r.notes));
            st.setInt(7, r.friends);
            st.setInt(8, r.work);
            st.setInt(9, r.relatives);
            st.setInt(10, r.study);
            // The photo blob is written in the same transaction, so it is committed together with
            // its row.
            if (r.photo)
                st.setBlob(11, fb::writeBlob(att, tr, *r.photo));
            else
                st.setNull(11);
            st.execute(tr);
            maxPid = std::max(maxPid, r.pid);
        }
        // GEN_PID is set to the highest inserted key. For pids 3, 7 and 5 it becomes 7, and the
        // next GEN_ID(GEN_PID, 1) gives 8; with no rows it is set to 0.
        att.executeImmediate(tr, "SET GENERATOR GEN_PID TO " + std::to_string(maxPid));
    }
    tr.commit();
}

void TestDatabase::execute(const std::string& sql) const {
    fb::Attachment att = tools::DirectoryDatabase::attach(path());
    fb::Transaction tr(att, {"write", "nowait", "read_committed", "rec_version"});
    att.executeImmediate(tr, sql);
    tr.commit();
}

std::int64_t TestDatabase::queryInt(const std::string& sql) const {
    fb::Attachment att = tools::DirectoryDatabase::attach(path());
    // Read-only and never committed.
    fb::Transaction tr(att, {"read", "nowait", "read_committed", "rec_version"});
    return fb::queryInt(att, tr, sql);
}

std::optional<std::string> TestDatabase::photo(std::int32_t pid) const {
    fb::Attachment att = tools::DirectoryDatabase::attach(path());
    fb::Transaction tr(att, {"read", "nowait", "read_committed", "rec_version"});
    std::optional<std::string> content;
    {
        fb::Statement st(att, tr, "SELECT FOTO FROM TSPR WHERE PID = " + std::to_string(pid));
        st.openCursor(tr);
        // A pid with no row throws, unlike a row whose FOTO is NULL, which gives nullopt.
        if (!st.fetch())
            throw std::runtime_error("no subscriber " + std::to_string(pid));
        if (!st.isNull(0))
            content = fb::readBlob(att, tr, st.getBlobId(0));
        st.closeCursor();
    }
    return content;
}

std::string cp1251(const std::string& utf8) {
    std::string out;
    // Decodes one UTF-8 sequence of up to three bytes into cp; four-byte sequences throw. Example:
    // bytes D0 AF give ((0xD0 & 0x1F) << 6) | 0x2F = 0x42F.
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        char32_t cp;
        if (c < 0x80) {
            cp = c;
            i += 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = ((c & 0x1F) << 6) | (utf8[i + 1] & 0x3F);
            i += 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = ((c & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F);
            i += 3;
        } else {
            throw std::runtime_error("cp1251: unsupported character");
        }
        // Only ASCII, U+0410..U+044F, U+0401, U+0451 and U+2116 are mapped. U+0410..U+044F land in
        // order on 0xC0..0xFF, so U+042F becomes 0xC0 + 0x1F = 0xDF; any other character throws.
        if (cp < 0x80)
            out += static_cast<char>(cp);
        else if (cp >= 0x410 && cp <= 0x44F)
            out += static_cast<char>(0xC0 + (cp - 0x410));
        else if (cp == 0x401)
            out += static_cast<char>(0xA8);
        else if (cp == 0x451)
            out += static_cast<char>(0xB8);
        else if (cp == 0x2116)
            out += static_cast<char>(0xB9);
        else
            throw std::runtime_error("cp1251: unsupported character");
    }
    return out;
}

} // namespace testsupport
