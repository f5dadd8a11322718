#pragma once

#include "startup/ProgramStart.h"

#include <memory>

class TGlFrameFull;
class TDataModule2;
class DirectoryExchange;
class TForm3;

// What tb_zarvik creates at start: main window, data module, photo window.
class PersonalParts : public ProgramParts {
public:
    PersonalParts();
    ~PersonalParts() override;
    void createAll() override;
    QWidget* mainWindow() const override;
    void destroyAll() override;
    // The grid's import, export and printing.
    DirectoryExchange* exchange() const { return m_exchange.get(); }

private:
    std::unique_ptr<TGlFrameFull> m_main;
    std::unique_ptr<TDataModule2> m_dataModule;
    std::unique_ptr<DirectoryExchange> m_exchange;
    std::unique_ptr<TForm3> m_photo;
};
