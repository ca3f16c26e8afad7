#pragma once
// The project window: lists the projects of the database, lets the user add, describe and
// delete them, and chooses the project to work on. The project that is current in the data
// module's Projects table when the window closes (by "OK", a double click on a row or the
// close box) is the one the main window opens.
#include "gui/windows/EditorForm.h"

#include "CommonUnits/GeneralUnits/dmQuelm_Unit.h"

#include "platform/dbctrls/DBGrids.h"

#include <chrono>
#include <memory>
#include <optional>

class TfrmProjects : public TEditorForm {
public:
    explicit TfrmProjects(TComponent* owner);
    String ClassName() const override { return "TfrmProjects"; }

    TGroupBox* gbxBrowseProjects = nullptr;
    TDBGrid* grdProjects = nullptr;
    TDBNavigator* navProjects = nullptr;
    TGroupBox* gbxEditProject = nullptr;
    TLabel* lblDescription = nullptr;
    TDBEdit* edtDescription = nullptr;
    TButton* btnComments = nullptr;
    TGroupBox* gbxSelectProject = nullptr;
    TLabel* lblSelectProject = nullptr;
    TButton* btnOK = nullptr;

    ~TfrmProjects() override;

    void btnOKClick(TObject* /*sender*/) { Close(); }
    void grdProjectsDblClick(TObject* /*sender*/) { btnOK->Click(); }

protected:
    void OpenTables() override;

private:
    void LayOut();
    // A project delete of many runs or files, or one that lasts, shows a window of how far it is:
    // first the runs leaving the database (Cancel stores nothing of the delete), then their files
    // (Cancel leaves the rest, which belong to no run).
    bool ShowDeleteProgress(TdmQuelm::TProjectDeleteStage stage, size_t done, size_t total);
    void EndDeleteProgress();
    std::unique_ptr<TForm> deleteProgress_;
    TLabel* deleteProgressText_ = nullptr;
    TButton* deleteProgressCancel_ = nullptr;
    bool deleteCancelled_ = false;
    std::optional<std::chrono::steady_clock::time_point> deleteStarted_;
    std::optional<std::chrono::steady_clock::time_point> lastProgressShown_;
};
