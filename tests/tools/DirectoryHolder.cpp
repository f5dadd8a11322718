// The programs' data module held open on ZARVIK.FDB in the current folder, driven by lines on stdin:
// "insert NAME" posts a subscriber, "names" re-reads and answers every name. One answer line each;
// "ERROR <text>" when the directory cannot be opened (then it ends) or a command fails.
#include "data/DataModule2.h"
#include "data/Search.h"
#include "dataset/DbDataSet.h"
#include "dataset/DbField.h"
#include "fbclient/FbClient.h"
#include "fbclient/FbLockFolder.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

namespace {

void answer(const std::string& line) {
    std::string oneLine = line;
    for (char& c : oneLine) {
        if (c == '\n')
            c = ' ';
    }
    std::printf("%s\n", oneLine.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    // The rule every program of ours applies at start.
    fb::lockfolder::provide();
    QCoreApplication app(argc, argv);
    int rc = 0;
    {
        std::unique_ptr<TDataModule2> dm;
        try {
            dm = std::make_unique<TDataModule2>(DirectoryVariant::District);
            answer("READY");
        } catch (const std::exception& e) {
            answer(std::string("ERROR ") + e.what());
            rc = 1;
        }
        std::string line;
        while (dm && std::getline(std::cin, line)) {
            DbDataSet& ds = *dm->pFIBDataSet1;
            try {
                if (line.rfind("insert ", 0) == 0) {
                    ds.insert();
                    ds.fieldByName(QStringLiteral("FIO")).setAsString(QString::fromStdString(line.substr(7)));
                    ds.post();
                    answer("OK");
                } else if (line == "names") {
                    requery(ds, QStringLiteral("SELECT * FROM TSPR"));
                    std::string names = "NAMES";
                    for (ds.first(); !ds.eof(); ds.next())
                        names += " " + ds.fieldByName(QStringLiteral("FIO")).asString().toStdString();
                    answer(names);
                } else {
                    answer("ERROR unknown command " + line);
                }
            } catch (const std::exception& e) {
                answer(std::string("ERROR ") + e.what());
            }
        }
    }
    fb::ClientLibrary::shutdownAll();
    return rc;
}
