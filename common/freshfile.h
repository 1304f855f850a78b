#pragma once
// The temporary file of one save. A file that replaces another is written in
// full beside it and renamed over it, so that a failure at any point leaves
// the old file. On a folder a team shares, the new file must belong to that
// one save and be private until its access is set: it gets a name of its own
// (the target's name and a unique part), is created with O_EXCL and
// O_NOFOLLOW and mode 0600, so nothing that stands at a name is ever written
// through, and is then given exactly the access of the file it replaces, or
// of a new file in that folder, before its first byte is written.
#include <QByteArray>
#include <functional>
#include <optional>
#include <sys/types.h>
#include <vector>

// The file a path names once its symbolic links are followed, also when the
// last one names no file yet (the save then makes the file it names). Like
// the system, it follows at most 40 links: a path that needs more (a loop
// among them) gives an empty result and errno ELOOP.
QByteArray FollowLinks(const QByteArray &Path);

// The folder that holds a path's file ("." for a bare name).
QByteArray FolderOf(const QByteArray &Path);

// What stands where a save puts its file: the file the path's links name
// (Target), whether it exists, and whether it is a plain file, which is
// replaced; anything else (a pipe, a device) is written to as it is. Error
// is an errno where nothing may be saved there: links in a loop, a folder,
// a plain file this user may not write.
struct TSaveTarget {
    QByteArray Target;
    bool Exists = false;
    bool Plain = true;
    int Error = 0;
};
TSaveTarget FindSaveTarget(const QByteArray &Path);

class TFreshFile {
public:
    // Longest file name the folders take.
    static constexpr int kNameMax = 255;

    // Makes the temporary file for a save of Target (spelled as the system
    // takes it, its links already followed): "<name>.XXXXXX" beside it, the
    // name cut (at a character) so that the whole stays within kNameMax
    // bytes. Made() tells whether it could be made, Error() why not.
    explicit TFreshFile(const QByteArray &Target);
    // Closes the file, and removes it unless Commit put it in place (only
    // while its name still names it: never another's file).
    ~TFreshFile();
    TFreshFile(const TFreshFile &) = delete;
    TFreshFile &operator=(const TFreshFile &) = delete;

    bool Made() const { return FFd >= 0; }
    // Open for reading and writing; -1 when not made.
    int Fd() const { return FFd; }
    const QByteArray &Path() const { return FPath; }
    const QByteArray &Target() const { return FTarget; }
    // The errno of the last step that failed.
    int Error() const { return FError; }

    // Gives the file the access of the file it replaces, open as Old, so that
    // every user keeps the access the kernel gave them to it. Where this
    // user may (root, or a member of Old's group), the file gets Old's
    // owner (root only) and group, and where both are Old's, its permission
    // bits (never a setuid, setgid or sticky bit) and its access ACL
    // exactly; an ACL the folder's default gave the new file goes when Old
    // has none. Otherwise the file is this user's, with their old access,
    // and its ACL carries the others' over as the kernel applied it (an ACL
    // under a mask of 0 gave and denied nothing; a user's group entries add
    // up). Where Old's group cannot be kept, the file keeps the group the
    // folder gave it if its members lose nothing by it (it had an entry, or
    // others had no more than every group entry gave), else it gets this
    // user's private group (one no other user is in), else the folder's
    // stands and gives no more than the others had and every old group
    // entry gave: its members who had the others' access may lose what some
    // group entry lacked. The old owner and the named users get entries of
    // their own only where the rest would give them another access. Where
    // the file system keeps no ACLs only bits are set: the new group's and,
    // where the group changes, the others' are narrowed to what the old
    // group entries gave too. Old's other extended attributes are copied
    // where they may be set. Old < 0: the access a file made new in the
    // target's folder gets (the folder's default ACL, else 0666 less the
    // umask).
    // False with Error() when Old or the new file cannot be looked at, or
    // the access cannot be set for another reason than a file system that
    // keeps no ACLs or does not let this user set them (EPERM): in those two
    // cases the file keeps what it could be given, private at worst, and
    // the result is true.
    bool TakeAccess(int Old);
    // TakeAccess from the file at the target, when it Exists; one that went
    // meanwhile counts as none.
    bool TakeTargetAccess(bool Exists);

    // Puts the written file in the target's place: on the disk first, then
    // renamed over the target (after a look that its name still names it),
    // then the folder synced so that the rename survives a power cut. False
    // with Error() when it is not in place; the target is then as it was.
    // LastLook, when given, is asked last of all, just before the rename:
    // false from it leaves the target as it is and Commit false with
    // Error() 0, since no step failed.
    bool Commit(const std::function<bool()> &LastLook = {});

    // For tests: told the path and the descriptor of every temporary file
    // just after it is made, before anything else is done to it.
    using TMadeEvent = void (*)(const QByteArray &Path, int Fd);
    static void SetOnMade(TMadeEvent Event);
    // For tests: the groups a user is a member of (their own among them), in
    // place of the user database's answer.
    using TGroupsOf = std::vector<gid_t> (*)(uid_t Uid);
    static void SetGroupsOf(TGroupsOf GroupsOf);
    // For tests: a user's private group (their own, no one else in it), or
    // none, in place of the user database's answer.
    using TPrivateGroupOf = std::optional<gid_t> (*)(uid_t Uid);
    static void SetPrivateGroupOf(TPrivateGroupOf PrivateGroupOf);

private:
    QByteArray FTarget;
    QByteArray FPath;
    int FFd = -1;
    int FError = 0;
    bool FCommitted = false;
    dev_t FDev = 0;
    ino_t FIno = 0;
};
