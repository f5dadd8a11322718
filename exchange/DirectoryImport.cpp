/*
 * Brings prepared records into the TSPR table. prepareRow turns a SourceRecord into a Subscriber
 * under the import options: it splits addresses, fits each value, and decides whether the row is
 * rejected, empty or storable. DirectoryImport::run first loads every existing subscriber's
 * phone-and-name key. It then reads the source once, sorting each row into added, updated,
 * skipped, rejected or empty. With store, it executes INSERT or UPDATE statements inside one
 * transaction that is committed only at the end, and takes new keys from GEN_PID in blocks of
 * 1024.
 */
#include "exchange/DirectoryImport.h"

#include "dataset/Cp1251.h"
#include "exchange/Values.h"
#include "fbclient/FbAttachment.h"
#include "fbclient/FbBlob.h"
#include "fbclient/FbStatement.h"
#include "fbclient/FbTransaction.h"

#include <memory>

namespace exchange {

namespace {

// Builds the duplicate key. A presence flag before each value keeps a NULL apart from an empty
// string, and 0x1F separates phone from name: phone 123 with no name gives 1123, then 0x1F, then
// 0.
std::string keyOf(const std::optional<std::string>& phone, const std::optional<std::string>& name) {
    std::string key;
    key += phone ? '1' : '0';
    key += phone.value_or(std::string());
    key += '\x1F';
    key += name ? '1' : '0';
    key += name.value_or(std::string());
    return key;
}

// Gives the text as the database's Windows-1251 bytes, so keys built from the file compare equal
// to keys read from TSPR.
std::optional<std::string> bytesOf(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    return Cp1251::encode(*text);
}

// An absent text becomes std::monostate rather than bytes.
fb::ParamValue param(const std::optional<QString>& text) {
    if (!text)
        return std::monostate{};
    return Cp1251::encode(*text);
}

} // namespace

PreparedRow prepareRow(SourceRecord record, const ImportOptions& options) {
    PreparedRow row;
    row.line = record.line;
    row.text = std::move(record.text);
    row.problems = std::move(record.problems);
    // The address is split only when it holds text. Its parts fill Street, House and Flat only
    // where those are empty; if splitAddress finds no parts, the whole trimmed address goes to
    // Street.
    if (options.splitAddress) {
        if (const auto& address = record.value(Field::Address); address && !address->trimmed().isEmpty()) {
            const auto parts = splitAddress(*address);
            const QString street = parts ? parts->street : address->trimmed();
            const auto fill = [&](Field f, const QString& v) {
                auto& slot = record.value(f);
                if ((!slot || slot->trimmed().isEmpty()) && !v.isEmpty())
                    slot = v;
            };
            fill(Field::Street, street);
            if (parts) {
                fill(Field::House, parts->house);
                fill(Field::Flat, parts->flat);
            }
        }
    }
    // any records whether some text survived fitting or was cut; it decides both emptiness and
    // whether problems may be turned into cuts.
    bool any = false;
    for (int i = 0; i < kTextFields; ++i) {
        const auto& raw = record.values[static_cast<std::size_t>(i)];
        if (!raw)
            continue;
        // A value that does not fit is either cut, which counts in cutValues, or leaves a problem
        // that rejects the row.
        FittedText fitted = fitText(*raw, textField(i), options.cutValues);
        if (fitted.wasCut)
            ++row.cutValues;
        else if (!fitted.problem.isEmpty())
            row.problems << fitted.problem;
        any = any || fitted.value || fitted.wasCut;
        row.subscriber.texts[static_cast<std::size_t>(i)] = std::move(fitted.value);
    }
    if (options.withGroups) {
        for (int g = 0; g < kGroups; ++g) {
            const auto& raw = record.values[static_cast<std::size_t>(kTextFields + g)];
            if (!raw)
                continue;
            // An unreadable group value counts as a cut under cutValues and otherwise rejects the
            // row; flag.value is stored either way.
            FittedFlag flag = fitFlag(*raw, groupField(g));
            if (!flag.problem.isEmpty()) {
                if (options.cutValues)
                    ++row.cutValues;
                else
                    row.problems << flag.problem;
            }
            row.subscriber.groups[static_cast<std::size_t>(g)] = flag.value;
        }
    }
    if (options.withPhoto)
        row.subscriber.photo = std::move(record.photo);
    // Under cutValues, any remaining problems count as cuts if the row still has a text or a
    // photo; a row with nothing else stays rejected.
    if (options.cutValues && !row.problems.isEmpty() && (any || row.subscriber.photo)) {
        // Only what could not be read at all stays a reason: an extra cell, a photo that is not one.
        row.cutValues += static_cast<int>(row.problems.size());
        row.problems.clear();
    }
    // An empty row has no text, no photo and no problem; such rows are counted but never stored.
    row.empty = !any && !row.subscriber.photo && row.problems.isEmpty();
    return row;
}

QString rejectedText(const ImportSummary& summary) {
    QString out;
    for (const RejectedRow& r : summary.rejects) {
        // Each reject is written as a comment line with its line and reason, followed by its text
        // as it stood.
        out += QStringLiteral("# строка %1: %2\n").arg(r.line).arg(r.reason);
        out += r.text;
        out += QLatin1Char('\n');
    }
    return out;
}

DirectoryImport::DirectoryImport(fb::Attachment& attachment, ImportOptions options)
    : m_att(attachment)
    , m_options(options) {}

ImportSummary DirectoryImport::run(RecordSource& source, bool store,
                                   const std::function<bool(qint64)>& progress, std::size_t previewRows) {
    ImportSummary summary;
    // One write transaction covers the key scan, every insert and update, and the generator calls.
    fb::Transaction tr(m_att, {"write", "nowait", "read_committed", "rec_version"});

    // Who is there already, by phone and name.
    std::unordered_map<std::string, std::int32_t> known;
    {
        // Loads every existing subscriber's key; emplace keeps the first PID when two rows of the
        // table share a phone and name.
        fb::Statement keys(m_att, tr, "SELECT PID, N_TELEFONA, FIO FROM TSPR");
        keys.openCursor(tr);
        qint64 read = 0;
        while (keys.fetch()) {
            // During this scan, progress is asked every 4096 rows and given position 0, since no
            // record has been read yet.
            if (progress && (++read & 4095) == 0 && !progress(0))
                throw ImportCancelled();
            const auto text = [&](unsigned col) -> std::optional<std::string> {
                if (keys.isNull(col))
                    return std::nullopt;
                return std::string(keys.getText(col));
            };
            known.emplace(keyOf(text(1), text(2)), static_cast<std::int32_t>(keys.getInt(0)));
        }
        keys.closeCursor();
    }

    const bool groups = m_options.withGroups;
    const bool photo = m_options.withPhoto;
    std::unique_ptr<fb::Statement> insert;
    std::unique_ptr<fb::Statement> update;
    // The statements are prepared only when storing; in a dry run both pointers stay empty, and
    // addRow and updateRow return at once.
    if (store) {
        std::string columns =
            "PID, N_TELEFONA, FIO, ULICA, N_DOMA, N_KVARTIRI, POMETKI, DRUGI, RABOTA, RODICHI, UCHEBA";
        std::string marks = "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?";
        if (photo) {
            columns += ", FOTO";
            marks += ", ?";
        }
        // Placeholders are positional: PID at 0, text i at 1 + i, group g at 7 + g, and the photo
        // at 11, matching the order of the column list.
        insert = std::make_unique<fb::Statement>(m_att, tr,
                                                 "INSERT INTO TSPR (" + columns + ") VALUES (" + marks + ")");
        // COALESCE keeps the stored value wherever the parameter is NULL, so an update only adds
        // what the file has. Phone and name are not set, because they are the key the row was
        // found by.
        std::string set = "ULICA = COALESCE(?, ULICA), N_DOMA = COALESCE(?, N_DOMA), "
                          "N_KVARTIRI = COALESCE(?, N_KVARTIRI), POMETKI = COALESCE(?, POMETKI)";
        if (groups)
            set +=
                ", DRUGI = COALESCE(?, DRUGI), RABOTA = COALESCE(?, RABOTA), RODICHI = COALESCE(?, RODICHI), "
                "UCHEBA = COALESCE(?, UCHEBA)";
        if (photo)
            set += ", FOTO = COALESCE(?, FOTO)";
        // The number of parameters follows withGroups and withPhoto, with PID always last;
        // updateRow binds them in the same order.
        update = std::make_unique<fb::Statement>(m_att, tr, "UPDATE TSPR SET " + set + " WHERE PID = ?");
    }

    // Keys are taken from the generator in blocks: one call for many rows.
    std::int32_t nextKey = 0;
    std::int32_t keysLeft = 0;
    // gen_id advances GEN_PID by 1024 and returns the new value, so keys run from last - 1023 to
    // last. With the generator at 5000, it returns 6024, and keys 5001 to 6024 are then handed out
    // one at a time. Keys still unused in a block when the import ends stay consumed.
    const auto newKey = [&]() -> std::int32_t {
        if (keysLeft == 0) {
            constexpr std::int32_t kBlock = 1024;
            const auto last = static_cast<std::int32_t>(fb::queryInt(
                m_att, tr, "SELECT gen_id(GEN_PID, " + std::to_string(kBlock) + ") FROM RDB$DATABASE"));
            nextKey = last - kBlock + 1;
            keysLeft = kBlock;
        }
        --keysLeft;
        return nextKey++;
    };

    const auto addRow = [&](const Subscriber& s) -> std::int32_t {
        if (!store)
            return 0;
        fb::Statement& st = *insert;
        const std::int32_t pid = newKey();
        st.setInt(0, pid);
        for (int i = 0; i < kTextFields; ++i)
            st.setParam(static_cast<unsigned>(1 + i), param(s.texts[static_cast<std::size_t>(i)]));
        // With groups off, new rows get 0 for every group rather than NULL.
        for (int g = 0; g < kGroups; ++g)
            st.setInt(static_cast<unsigned>(7 + g),
                      groups ? s.groups[static_cast<std::size_t>(g)].value_or(0) : 0);
        if (photo) {
            if (s.photo)
                st.setBlob(11,
                           fb::writeBlob(m_att, tr, std::string_view(s.photo->constData(), s.photo->size())));
            else
                st.setNull(11);
        }
        st.execute(tr);
        return pid;
    };
    const auto updateRow = [&](std::int32_t pid, const Subscriber& s) {
        if (!store)
            return;
        fb::Statement& st = *update;
        unsigned n = 0;
        // Starts at text 2, after phone and name; n counts the placeholders bound so far.
        for (int i = 2; i < kTextFields; ++i)
            st.setParam(n++, param(s.texts[static_cast<std::size_t>(i)]));
        if (groups) {
            for (int g = 0; g < kGroups; ++g) {
                const auto& flag = s.groups[static_cast<std::size_t>(g)];
                if (flag)
                    st.setInt(n++, *flag);
                else
                    st.setNull(n++);
            }
        }
        if (photo) {
            if (s.photo)
                st.setBlob(n++,
                           fb::writeBlob(m_att, tr, std::string_view(s.photo->constData(), s.photo->size())));
            else
                st.setNull(n++);
        }
        st.setInt(n, pid);
        st.execute(tr);
    };

    SourceRecord record;
    qint64 count = 0;
    while (source.next(record)) {
        // Progress is asked every 64 records and given the source's position; false throws before
        // anything is committed.
        if (progress && (++count & 63) == 0 && !progress(source.position()))
            throw ImportCancelled();
        // record is moved into prepareRow, then reset at the end of the loop before the source
        // fills it again.
        PreparedRow row = prepareRow(std::move(record), m_options);
        RowOutcome outcome;
        if (!row.problems.isEmpty()) {
            outcome = RowOutcome::Rejected;
            ++summary.rejected;
            if (summary.rejects.size() < ImportSummary::kMaxListed)
                summary.rejects.push_back({row.line, row.problems.join(QStringLiteral("; ")), row.text});
        } else if (row.empty) {
            outcome = RowOutcome::Empty;
            ++summary.empty;
        } else {
            const Subscriber& s = row.subscriber;
            // The key is built from the fitted texts, encoded back to Windows-1251 so it has the
            // same form as the keys read from TSPR.
            const std::string key = keyOf(bytesOf(s.text(Field::Phone)), bytesOf(s.text(Field::Name)));
            const auto found = known.find(key);
            // A row is added when its key is new, or always under Duplicates::Add. A new key goes
            // into known, so a later row of the file with the same phone and name counts as a
            // duplicate; in a dry run it is entered with PID 0. Under Add, an existing key keeps
            // its first PID.
            if (found == known.end() || m_options.duplicates == Duplicates::Add) {
                const std::int32_t pid = addRow(s);
                if (found == known.end())
                    known.emplace(key, pid);
                outcome = RowOutcome::Added;
                ++summary.added;
            } else if (m_options.duplicates == Duplicates::Update) {
                updateRow(found->second, s);
                outcome = RowOutcome::Updated;
                ++summary.updated;
            } else {
                outcome = RowOutcome::DuplicateSkipped;
                ++summary.duplicatesSkipped;
            }
            // Cut rows are counted only among rows that are, or in a dry run would be, written.
            if (row.cutValues > 0 && outcome != RowOutcome::DuplicateSkipped)
                ++summary.cutRows;
        }
        // The first previewRows rows go to the preview, whatever their outcome.
        if (summary.preview.size() < previewRows)
            summary.preview.emplace_back(std::move(row), outcome);
        record = SourceRecord();
    }
    // A last progress call with the final position; false still cancels here, before the commit.
    if (progress && !progress(source.position()))
        throw ImportCancelled();
    if (store) {
        // Both statements are released before the transaction commits.
        insert.reset();
        update.reset();
        tr.commit();
        summary.stored = true;
    }
    return summary;
}

} // namespace exchange
