#pragma once
// The rows of the Project tab over plain values: the project's own rows,
// the file groups as outlines and the missing files. A new set of values is
// one model reset; rows are made only as the view asks for them, so a
// project of ten thousand files costs the GUI thread next to nothing.

#include "project/FileNode.hpp"
#include "window/FileNodePlaces.hpp"
#include "workspace/ProjectRows.hpp"

#include <QAbstractItemModel>

#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace quarnel {

class ProjectGroupsModel final : public QAbstractItemModel {
  Q_OBJECT
 public:
  static constexpr int pathRole = Qt::UserRole;
  static constexpr int panelRole = Qt::UserRole + 1;  ///< -1 for the settings row
  static constexpr int kindRole = Qt::UserRole + 2;
  enum class RowKind { header, project, file, missing };
  static constexpr const char* missingToolTip = "Listed in the project file, but not found in the folder.";

  /// The project's files as grouped for display; made away from the GUI thread.
  struct Groups {
    std::vector<FileNode> sources, constraints, testbenches;
    std::vector<std::string> missing;
    std::filesystem::path root;  ///< the project folder, which the files' tips leave out
  };

  /// `look` lends its font and palette to the rows.
  explicit ProjectGroupsModel(QWidget* look);

  /// Shows these rows: one reset.
  void show(std::vector<ProjectRows::Row> projectRows, std::shared_ptr<const Groups> groups);
  /// The rows of the section headers.
  const std::vector<int>& headerRows() const { return headerRows_; }
  /// The row of a file, or an invalid index.
  QModelIndex indexOf(const std::filesystem::path& path) const;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  struct Header {
    QString title;
  };
  struct Project {
    std::size_t index;
  };
  struct File {
    const FileNode* node;
  };
  struct Missing {
    std::size_t index;
  };
  using Top = std::variant<Header, Project, File, Missing>;

  void addGroup(const QString& title, const std::vector<FileNode>& nodes);
  QVariant headerData(const Header& header, int column, int role) const;
  QVariant projectData(const ProjectRows::Row& row, int column, int role) const;
  QVariant fileData(const FileNode& node, int column, int role) const;
  QVariant missingData(const std::string& path, int column, int role) const;

  QWidget* look_;
  std::vector<ProjectRows::Row> projectRows_;
  std::shared_ptr<const Groups> groups_ = std::make_shared<Groups>();
  std::vector<Top> top_;
  std::vector<int> headerRows_;
  struct GroupStart {
    const std::vector<FileNode>* nodes;
    int row;
  };
  std::vector<GroupStart> groupStarts_;
  FileNodePlaces places_;
};

}  // namespace quarnel
