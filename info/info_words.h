#pragma once
// voxthin-info's words for its pictures: every line it prints about a picture that is not
// drawn or not written comes from here, built on the words that the programs share
// (fileio/failure.h, words/source_words.h).
#include <string>

#include "fileio/failure.h"

namespace voxthin {

// The line after "voxthin-info: ", without its line break, of a picture that cannot be
// written: a failure of its target (named by the picture's name, or by its directory's
// for DirectoryRefused), or of the directory that --picture names for several files
// (the step UseDirectory).
std::string pictureFailureText(const Failure& failure);

// The same of a source whose sound cannot be drawn (`failure` without the file's name):
// "NAME: no picture: it holds no sound block".
std::string noPictureText(const std::string& sourceName, const Failure& failure);

// The usage errors of --picture, after "voxthin-info: ": several FILEs and a `given`
// name that is no directory; two FILEs, `first` and `second`, whose pictures would both be
// `picture`; a `picture` that would be written over the FILE `source`.
std::string picturesWithoutDirectoryText(const std::string& given);
std::string picturesClashText(const std::string& first, const std::string& second,
                              const std::string& picture);
std::string pictureOverSourceText(const std::string& picture, const std::string& source);

}  // namespace voxthin
