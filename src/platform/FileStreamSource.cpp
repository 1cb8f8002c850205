// FileStreamSource: owns a FILE stream and closes it once.
#include "platform/FileStreamSource.h"

// Guards the FILE pointer with lock_ and nulls it after fclose, so a repeated close, the
// destructor's included, does nothing. A pointer from getFile is used outside that lock.
FileStreamSource::~FileStreamSource() {
    close();
}

void FileStreamSource::close() {
    CSLock guard(lock_);
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

bool FileStreamSource::isOpen() {
    CSLock guard(lock_);
    return file_ != nullptr;
}

FILE* FileStreamSource::getFile() {
    CSLock guard(lock_);
    return file_;
}

void FileStreamSource::setFile(FILE* file) {
    CSLock guard(lock_);
    file_ = file;
}
