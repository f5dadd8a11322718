// Inserts one subscriber named by argv[1] through the data module in the current folder, then
// dies by SIGKILL with no chance to clean up.
#include "data/DataModule2.h"
#include "dataset/DbDataSet.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    try {
        TDataModule2 dm(DirectoryVariant::Personal);
        DbDataSet& ds = *dm.pFIBDataSet1;
        ds.insert();
        ds.fieldByName(QStringLiteral("FIO")).setAsString(QString::fromUtf8(argv[1]));
        ds.post();
        std::fflush(nullptr);
        std::raise(SIGKILL);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 3;
}
