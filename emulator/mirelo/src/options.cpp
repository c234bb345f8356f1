/*
 * Holds process-wide settings in one object that instance() creates on its first call. Each setter
 * stores its value and the matching getter returns it, with the string getters returning copies.
 * The column-major stride flag is written with store and read with load, while the other fields
 * are plain members. instance() returns a reference to the owning unique_ptr, so a caller can
 * reset or replace the whole settings object.
 */
#include "mirelo_options.hpp"

#include <utility>

namespace mirelo {

MireloOptions::MireloOptions() = default;
MireloOptions::~MireloOptions() = default;

// The function-local static is built on first use, and C++ makes that initialization happen only
// once even when threads race to it.
std::unique_ptr<MireloOptions>& MireloOptions::instance() {
  static std::unique_ptr<MireloOptions> sInstance = std::make_unique<MireloOptions>();
  return sInstance;
}

void MireloOptions::setInputYAMLFilename(std::string name) { mInputFilename = std::move(name); }
void MireloOptions::setOutputStreamFilename(std::string name) { mOutputFilename = std::move(name); }
void MireloOptions::setLogStreamFilename(std::string name) { mLogFilename = std::move(name); }
void MireloOptions::setOmits(int mask) { mOmits = mask; }
void MireloOptions::setValidation(std::string validation) { mValidation = std::move(validation); }
void MireloOptions::setHotRuns(int runs) { mHotRuns = runs; }
void MireloOptions::setColdRuns(int runs) { mColdRuns = runs; }
void MireloOptions::setDefaultParams(bool useDefaults) { mDefaultParams = useDefaults; }
void MireloOptions::setOstream(std::string name) { mOstreamFilename = std::move(name); }
void MireloOptions::setLogOstream(std::string name) { mLogOstreamFilename = std::move(name); }
// This is the one setting accessed through store/load rather than plain assignment.
void MireloOptions::setColMajorStrides(bool colMajor) { mColMajorStrides.store(colMajor); }

std::string MireloOptions::inputFilename() const { return mInputFilename; }
std::string MireloOptions::outputFilename() const { return mOutputFilename; }
std::string MireloOptions::logFilename() const { return mLogFilename; }
int MireloOptions::omits() const { return mOmits; }
std::string MireloOptions::validation() const { return mValidation; }
int MireloOptions::hotRuns() const { return mHotRuns; }
int MireloOptions::coldRuns() const { return mColdRuns; }
bool MireloOptions::usingDefaultParams() const { return mDefaultParams; }
std::string MireloOptions::ostreamFilename() const { return mOstreamFilename; }
std::string MireloOptions::logOstreamFilename() const { return mLogOstreamFilename; }
bool MireloOptions::isColMajorStrides() const { return mColMajorStrides.load(); }

} // namespace mirelo
