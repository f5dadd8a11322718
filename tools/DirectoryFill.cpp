/*
 * Fills a directory database with generated subscribers and keeps one such file per size for
 * benchmarks. fillDirectory creates the file if it is missing and refuses one that has rows. For
 * large fills it switches the name index off, streams generated rows through SubscriberWriter with
 * portraits spread evenly, and switches the index on again even after a stop. cachedDirectory
 * reuses a file whose row count matches; otherwise it fills a ".part" file and renames it into
 * place.
 */
#include "tools/DirectoryFill.h"

#include "fbclient/FbAttachment.h"
#include "fbclient/FbError.h"
#include "fbclient/FbStatement.h"
#include "fbclient/FbTransaction.h"
#include "tools/DirectorySchema.h"
#include "tools/PortraitJpeg.h"
#include "tools/SubscriberGenerator.h"
#include "tools/SubscriberWriter.h"

#include <algorithm>
#include <filesystem>
#include <iostream>

namespace tools {

namespace {

// Large fills insert names in random order: with the name index active every row lands on a random
// index page, and the small page cache turns that into a disk write per row. Rebuilding the index
// once at the end is a single sort.
constexpr int kDeferIndexFrom = 10000;

void setNameIndexActive(fb::Attachment& att, bool active) {
    // Each switch runs in its own committed transaction, so it takes effect before rows are
    // written or the fill returns.
    fb::Transaction tr(att, {"write", "nowait", "concurrency"});
    att.executeImmediate(tr, std::string("ALTER INDEX TSPR_FIO ") + (active ? "ACTIVE" : "INACTIVE"));
    tr.commit();
}

bool holdsSubscribers(fb::Attachment& att) {
    fb::Transaction tr(att, {"read", "nowait", "read_committed", "rec_version"});
    // EXISTS lets the engine stop at the first row instead of counting the table; RDB$DATABASE has
    // one row, so the result is 0 or 1.
    return fb::queryInt(att, tr, "SELECT COUNT(*) FROM RDB$DATABASE WHERE EXISTS (SELECT * FROM TSPR)") != 0;
}

} // namespace

FillOptions demoOptions() {
    FillOptions options;
    options.count = 300;
    options.photos = 8;
    return options;
}

int fillDirectory(const std::string& path, const FillOptions& options) {
    if (options.count < 0 || options.photos < 0 || options.commitEvery < 1)
        throw fb::Error("invalid fill options");
    if (!std::filesystem::exists(path))
        DirectoryDatabase::create(path, options.stopRequested);

    fb::Attachment att = DirectoryDatabase::attach(path);
    if (holdsSubscribers(att))
        throw fb::Error(path + " already holds subscribers");

    const bool deferIndex = options.count >= kDeferIndexFrom;
    if (deferIndex)
        setNameIndexActive(att, false);
    const int photos = std::min(options.photos, options.count);
    // Portraits fall on rows where i % photoEvery == photoEvery / 2: with 300 rows and 8 photos
    // photoEvery is 37, so rows 18, 55, … 277 get one. photos never exceeds count, so photoEvery
    // is at least 1 whenever the modulo runs.
    const int photoEvery = photos > 0 ? options.count / photos : 0;
    SubscriberGenerator generator;
    SubscriberWriter writer(att, options.commitEvery);
    int withPhoto = 0;
    bool stopped = false;
    for (int i = 0; i < options.count; ++i) {
        if (options.stopRequested && options.stopRequested()) {
            stopped = true;
            // Rows since the last commit are discarded; after the break the code still reaches
            // finish() and the index rebuild below.
            writer.dropUncommitted();
            break;
        }
        Subscriber s = generator.next();
        if (withPhoto < photos && i % photoEvery == photoEvery / 2)
            s.photo = portraitJpeg(static_cast<std::uint32_t>(withPhoto++));
        writer.add(s);
        if (options.progress && (i + 1) % options.commitEvery == 0)
            options.progress(i + 1);
    }
    writer.finish();
    if (deferIndex)
        setNameIndexActive(att, true);
    // Reports the last partial batch. With commitEvery 50000 and 120000 rows the loop reports
    // 50000 and 100000, and this line reports 120000; with 100000 rows the loop has already
    // reported the total.
    if (options.progress && !stopped && options.count % options.commitEvery != 0)
        options.progress(options.count);
    att.detach();
    return writer.committed();
}

std::filesystem::path cachedDirectory(const std::filesystem::path& cache, int rows) {
    namespace fs = std::filesystem;
    const fs::path dir = cache / std::to_string(rows);
    const fs::path file = dir / "ZARVIK.FDB";
    if (fs::exists(file)) {
        fb::Attachment att = DirectoryDatabase::attach(file.string());
        fb::Transaction tr(att, {"read", "nowait", "read_committed", "rec_version"});
        // Only the row count is checked: a file with the right count is reused as it is.
        if (fb::queryInt(att, tr, "SELECT COUNT(*) FROM TSPR") == rows)
            return file;
        // The transaction and attachment are closed before the file is removed.
        tr.rollback();
        att.detach();
        fs::remove(file);
    }
    fs::create_directories(dir);
    // Filled under another name so an interrupted run never leaves a half-filled cache behind.
    const fs::path part = dir / "ZARVIK.FDB.part";
    // A .part file left by an interrupted run is removed, so fillDirectory creates a fresh file
    // instead of refusing one that has rows.
    fs::remove(part);
    std::cerr << "generating " << rows << " subscribers into " << file << '\n';
    FillOptions options;
    options.count = rows;
    fillDirectory(part.string(), options);
    fs::rename(part, file);
    return file;
}

} // namespace tools
