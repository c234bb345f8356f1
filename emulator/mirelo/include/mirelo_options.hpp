// The process-wide options object of the Mirelo library.
//
// Test programs hand their command-line options to it before any test runs;
// library code reads the stride order to use for tensors given without
// strides. The object only keeps the values: it opens no file.
#ifndef MIRELO_OPTIONS_HPP
#define MIRELO_OPTIONS_HPP

#include <atomic>
#include <memory>
#include <string>

#ifndef MIRELO_API
#define MIRELO_API __attribute__((visibility("default")))
#endif

namespace mirelo {

class MIRELO_API MireloOptions {
public:
  MireloOptions();
  ~MireloOptions();
  MireloOptions(const MireloOptions&) = delete;
  MireloOptions& operator=(const MireloOptions&) = delete;

  // The process-wide object, created on first use.
  static std::unique_ptr<MireloOptions>& instance();

  void setInputYAMLFilename(std::string name);
  void setOutputStreamFilename(std::string name);
  void setLogStreamFilename(std::string name);
  void setOmits(int mask);
  void setValidation(std::string validation);
  void setHotRuns(int runs);
  void setColdRuns(int runs);
  // False when the test parameters come from an input file.
  void setDefaultParams(bool useDefaults);
  void setOstream(std::string name);
  void setLogOstream(std::string name);
  // True (the default): packed strides are column-major (first mode
  // fastest); false: row-major (last mode fastest). Safe to change while
  // other threads read it.
  void setColMajorStrides(bool colMajor);

  std::string inputFilename() const;
  std::string outputFilename() const;
  std::string logFilename() const;
  int omits() const;
  std::string validation() const;
  int hotRuns() const;
  int coldRuns() const;
  bool usingDefaultParams() const;
  std::string ostreamFilename() const;
  std::string logOstreamFilename() const;
  bool isColMajorStrides() const;

private:
  std::string mInputFilename;
  std::string mOutputFilename;
  std::string mLogFilename;
  int mOmits = 0;
  std::string mValidation;
  int mHotRuns = 1;
  int mColdRuns = 0;
  bool mDefaultParams = true;
  std::string mOstreamFilename;
  std::string mLogOstreamFilename;
  std::atomic<bool> mColMajorStrides{true};
};

} // namespace mirelo

#endif // MIRELO_OPTIONS_HPP
