#pragma once

#include "startup/ProgramStart.h"

#include <memory>

class TGlFrame;
class TDataModule2;
class DirectoryExchange;

// What tb_zarvik_rayon creates at start: main window, data module.
class DistrictParts : public ProgramParts {
public:
    DistrictParts();
    ~DistrictParts() override;
    void createAll() override;
    QWidget* mainWindow() const override;
    void destroyAll() override;
    // The grid's import, export and printing.
    DirectoryExchange* exchange() const { return m_exchange.get(); }

private:
    std::unique_ptr<TGlFrame> m_main;
    std::unique_ptr<TDataModule2> m_dataModule;
    std::unique_ptr<DirectoryExchange> m_exchange;
};
