#pragma once
// The named values of the window's four state codes. The window properties
// stay plain ints (the controller and the QML agree on the numbers); these
// names are what both sides write, in C++ as `qv::StatusKind::Error`, in QML
// as `StatusKind.Error`.
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace qv {

// One namespace per code, so that QML sees each enum under its own name.
namespace status_kind_names {
Q_NAMESPACE
QML_NAMED_ELEMENT(StatusKind)
// The status line: its icon and colour.
enum class StatusKind : int { None = 0, Success = 1, Error = 2, Warning = 3, Info = 4 };
Q_ENUM_NS(StatusKind)
}  // namespace status_kind_names

namespace result_kind_names {
Q_NAMESPACE
QML_NAMED_ELEMENT(ResultKind)
// The result banner: no result yet, else the last verdict plus one; Fail also
// after a failed verify or save.
enum class ResultKind : int { None = 0, Pass = 1, Warning = 2, Fail = 3 };
Q_ENUM_NS(ResultKind)
}  // namespace result_kind_names

namespace baseline_state_names {
Q_NAMESPACE
QML_NAMED_ELEMENT(BaselineState)
// The folder panel's icon and summary colour.
enum class BaselineState : int { NoFolder = 0, Certified = 1, NotFound = 2, SaveFailed = 3 };
Q_ENUM_NS(BaselineState)
}  // namespace baseline_state_names

namespace findings_filter_names {
Q_NAMESPACE
QML_NAMED_ELEMENT(FindingsFilter)
// The selected findings tab, also the argument of `filter_changed`.
enum class FindingsFilter : int { All = 0, Missing = 1, Corrupted = 2, Untracked = 3 };
Q_ENUM_NS(FindingsFilter)
}  // namespace findings_filter_names

using status_kind_names::StatusKind;
using result_kind_names::ResultKind;
using baseline_state_names::BaselineState;
using findings_filter_names::FindingsFilter;

}  // namespace qv
