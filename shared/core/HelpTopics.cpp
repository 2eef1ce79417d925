#include "shared/core/HelpTopics.h"

#include <array>

namespace nox {
namespace {

// One entry of the table. Both members point at string literals, which last as long as the
// program, so entries can be constexpr and nothing has to be freed. The texts are later converted
// as Latin-1, one byte to one character. The present texts are plain ASCII and survive that
// unchanged; an accented letter in a UTF-8 source file would take two bytes and show up as two
// wrong characters.
struct Topic {
    // Includes its closing colon, since no function adds one. Headings are not unique: topics 9
    // and 14 are both "'NoxSurf' Button:", and 39 and 59 are both the NoxEmail message window.
    // Only the number identifies a topic, so a search by heading could find the wrong one.
    const char *heading;
    // Null means that the topic has no words of its own, as with topic 61, for which topicAt
    // supplies another entry. In the table a body is written as several adjacent literals, which
    // the compiler joins with nothing in between; the blank at the end of a piece is therefore
    // part of the sentence, and leaving it out would run two words together.
    const char *body; // paragraphs separated by "\n\n"
};

// Texts are written for the person at the keyboard: what the control does, how to use it.
constexpr std::array<Topic, HelpTopicCount> kTopics{{
    // 1
    {"'Bye' Button:",
     "Use 'Bye' to remove a user from your own NoxTalk system. Select the user in the User List "
     "and press 'Bye': the user's connection to your system is closed at once. Nothing is sent to "
     "the user beforehand.\n\n"
     "'Bye' only works on users who are logged on to your own system; it cannot remove anybody "
     "from a system you have called.\n\n"
     "[Active when one user is selected in the User List and that user is on your own NoxTalk system.]"},
    // 2
    {"'Privacy' Button:",
     "Use this button to invite users to a private room. Select one or more users in the User List "
     "and press it: a private room is opened for you and each selected user is asked whether he "
     "wants to join. Whatever is said in the room is seen only by the people in it.\n\n"
     "Selecting only your own name opens a room for you alone, which others can be invited to "
     "later.\n\n"
     "[Active when one or more users who are on-line are selected in the User List.]"},
    // 3
    {"'Rooms' Button:",
     "'Rooms' shows the private rooms that are open on the NoxTalk system you are connected to. "
     "Choose a room from the list to ask to enter it; a locked room cannot be entered.\n\n"
     "[Active once you are logged on to a NoxTalk system.]"},
    // 4
    {"'Connect To A User' Button:",
     "Use this button to call another NoxTalk user. Pick the user's chat address (his e-mail "
     "address) from the list in the prompt that appears; the list holds your current address "
     "book group. To call an address that is not in the list yet, add it with 'Address Book', or "
     "press 'Who's Been On?' and click the address on the page of recent users. NoxTalk looks "
     "the address up at the name server and connects you to that user's system.\n\n"
     "While you are in a call the button reads 'Disconnect'; pressing it then ends the call and "
     "brings you back to your own system.\n\n"
     "[Active once NoxTalk is started and you are logged on to your own system.]"},
    // 5
    {"'Email' Button:",
     "Press 'Email' to write an e-mail message to the user selected in the User List. NoxTalk asks "
     "for the user's profile to learn his e-mail address and opens the NoxEmail composer with "
     "that address already filled in.\n\n"
     "[Active when one other user who is on-line is selected in the User List.]"},
    // 6
    {"'Profile' Button:",
     "Press 'Profile' to see the profile of the user selected in the User List: his name, city, "
     "country, e-mail address and interests, as he entered them. From the profile window you can "
     "add the user to your address book or look up his domain with Whois.\n\n"
     "[Active when exactly one user who is on-line is selected in the User List.]"},
    // 7
    {"'Ring' Button:",
     "Press 'Ring' to ring the user selected in the User List. His NoxTalk plays its ring sound "
     "and shows a line in his system window, so he knows you want to talk to him.\n\n"
     "[Active when exactly one other user is selected in the User List.]"},
    // 8
    {"'NoxFile' Button:",
     "Use 'NoxFile' to send a file directly to other users. Select one or more users in the User "
     "List, press 'NoxFile' and choose the file to send. Each user is asked whether he wants to "
     "accept it; the file then travels straight from your computer to his.\n\n"
     "Only one file transfer runs at a time.\n\n"
     "[Active when one or more other users who are on-line are selected in the User List and no "
     "file transfer is running.]"},
    // 9
    {"'NoxSurf' Button:",
     "Use this button to take other users along to a web page. Open the page in your web "
     "browser, select the users in the User List and press the button: NoxTalk sends them the "
     "page's address and their own browsers open it.\n\n"
     "[Active when one or more other users who are on-line are selected in the User List.]"},
    // 10
    {"'NoxPic' Button:",
     "'NoxPic' opens the sketch pad, where you can draw a picture or load one. When you press the "
     "sketch pad's Send button, the picture is sent to the users you selected in the User List "
     "and appears in their picture window.\n\n"
     "[Active when one or more other users who are on-line are selected in the User List.]"},
    // 11
    {"The User List Box:",
     "The User List shows everybody who is logged on to the NoxTalk system you are connected to. "
     "Users marked with '..' are on-line; a user without the mark has left.\n\n"
     "Click a name to select that user; hold down Ctrl or Shift to select several. The buttons "
     "around the list (Profile, Email, Ring, Room, NoxFile, NoxSurf, NoxPic and Bye) act on the "
     "selected users and become active according to what you selected."},
    // 12
    {"'NoxFTP' Button:",
     "'NoxFTP' opens the FTP client. With it you can keep FTP sessions, look at the folders of "
     "your computer and of an FTP server side by side, and upload and download files."},
    // 13
    {"'NoxEmail' Button:",
     "'NoxEmail' opens the mail window, where you fetch your mail from your mail server, read, "
     "sort and file your messages, and write new ones."},
    // 14
    {"'NoxSurf' Button:",
     "This button opens NoxTalk's own small web browser. You can read web pages, follow their "
     "links, go back through the pages you have seen and download files."},
    // 15
    {"'NoxNotes' Button:",
     "'NoxNotes' opens the notes window. A note is a short message left for a NoxTalk user on the "
     "name server; he receives it the next time he starts NoxTalk, even if he is not on-line now. "
     "Here you can also read the notes others have left for you."},
    // 16
    {"The System Window:",
     "The system window shows what NoxTalk is doing: connections made and ended, users ringing "
     "you, failed sends and other messages from your system and from the host you are connected "
     "to.\n\n"
     "Double-click an e-mail address in this window to call that user."},
    // 17
    {"The Discussion Window:",
     "The discussion window shows the conversation: every line you and the other users send "
     "appears here with the sender's name in front of it.\n\n"
     "Double-click a web address (one that starts with http://) to open it in your web browser, "
     "or double-click an e-mail address to call that user. The discussion can be saved as text or "
     "rich text from the File menu."},
    // 18
    {"The Message Window:",
     "Type what you want to say in the message window and press Enter, F5 or the 'Send' button "
     "to send it to everybody in the discussion.\n\n"
     "A line that matches a shorthand expression is replaced by its expansion when it is sent. "
     "In NoxText mode the text keeps the fonts and colours you give it."},
    // 19
    {"'Send' Button:",
     "'Send' sends the text in the message window to everybody in the discussion, just as the "
     "Enter key and F5 do. The message window is emptied afterwards, ready for the next line."},
    // 20
    {"The NoxPic Image Window:",
     "Pictures that other users send you appear in this window. A picture larger than the window "
     "is shown in part; you can open the sketch pad to look at it, change it or send it on."},
    // 21
    {"The 'Help' Button:",
     "To get help on any part of the NoxTalk window, press the 'Help' button (the button with "
     "the pointing hand), drag it onto the control you want to know about and let go. A small "
     "help window like this one explains that control.\n\n"
     "The Help menu's Contents command opens the whole help file."},
    // 22
    {"The NoxEmail 'Add' Button:",
     "'Add' saves the session shown in the session fields: type a session name, the mail "
     "server's name, your user name and your password, then press 'Add'. The session appears in "
     "the session list; an existing session of the same name is updated.\n\n"
     "Your password is kept in the desktop's password store, not in the session file."},
    // 23
    {"The NoxEmail 'Delete (Session)' Button:",
     "This 'Delete' button removes the mail session selected in the session list. Your messages "
     "and folders are not touched; only the saved server, user name and password of the session "
     "are removed."},
    // 24
    {"The NoxEmail 'Mail Server Name' Field:",
     "Type the name of your incoming (POP3) mail server here, for example pop.example.com. Your "
     "Internet provider or your system administrator can tell you its name."},
    // 25
    {"The NoxEmail 'User Name' Field:",
     "Type the user name of your mail account here."},
    // 26
    {"The NoxEmail 'Password' Field:",
     "Type the password of your mail account here. It is shown as asterisks, and it is kept in "
     "the desktop's password store when you add the session, never in a plain file."},
    // 27
    {"The NoxEmail 'Get Mail' Button:",
     "'Get Mail' connects to the mail server of the selected session and fetches the headers of "
     "your new messages into the message list. The status line tells you how the retrieval is "
     "going; 'Cancel' stops it.\n\n"
     "When 'Clear From Host' is ticked, the messages are fetched whole, saved in your MAIN folder "
     "and removed from the server."},
    // 28
    {"The NoxEmail 'Folders' Button:",
     "'Folders' lets you look at your mail folders. Choose MAIN or one of your own folders to list "
     "its messages; you can also create new folders and delete folders you no longer need."},
    // 29
    {"The NoxEmail 'Sent Mail' Button:",
     "'Sent Mail' lists the messages you have sent. From this list you can read, forward or "
     "delete them like any other message."},
    // 30
    {"The NoxEmail 'Compose' Button:",
     "'Compose' opens the message composer for a new e-mail message. Fill in the address, the "
     "subject and the text, attach files if you like, and send it."},
    // 31
    {"The NoxEmail 'Close' Button:",
     "'Close' closes the mail window. The session you used last is remembered for the next time. "
     "The window cannot be closed while mail is being fetched; cancel the retrieval first."},
    // 32
    {"The NoxEmail 'Cancel' Button:",
     "'Cancel' stops a mail retrieval that is running. Messages already fetched are kept."},
    // 33
    {"The NoxEmail 'Read' Button:",
     "'Read' shows the message selected in the message list in the message window. For a message "
     "that is still on the server the button reads 'Retrieve' and fetches it first."},
    // 34
    {"The NoxEmail 'Reply' Button:",
     "'Reply' opens the composer with an answer to the message you are reading: the sender's "
     "address and the subject are filled in and the original text is quoted."},
    // 35
    {"The NoxEmail 'Forward' Button:",
     "'Forward' opens the composer with the message you are reading, so that you can send it on "
     "to somebody else. Type the new address and add a few words of your own."},
    // 36
    {"The NoxEmail 'Delete (Message)' Button:",
     "This 'Delete' button deletes the messages marked in the message list. Messages that are "
     "still on the server are deleted there as well. You are asked before anything is deleted."},
    // 37
    {"The NoxEmail 'Enlarge' Button:",
     "'Enlarge' gives the message list and the message window the whole mail window, hiding the "
     "session fields, so that long messages are easier to read. Press it again to get the session "
     "fields back."},
    // 38
    {"The NoxEmail 'Copy' Button:",
     "'Copy' copies the text selected in the message window (or the whole message, when nothing "
     "is selected) to the clipboard, from where you can paste it into other programs."},
    // 39
    {"The NoxEmail Message Window:",
     "The message window shows the message you are reading, with its headers on top.\n\n"
     "Double-click a web address in it to open the page in your web browser, or an e-mail address "
     "to add it to your address book."},
    // 40
    {"The NoxFTP 'Add' Button:",
     "'Add' saves the FTP session shown in the fields: the session name, the server, your user "
     "name and password, and the local and remote folders to start in. The session appears in "
     "the session list; an existing session of the same name is updated."},
    // 41
    {"The NoxFTP 'Delete (Session)' Button:",
     "This 'Delete' button removes the FTP session selected in the session list. No file on your "
     "computer or on the server is touched."},
    // 42
    {"The NoxFTP Server Name Field:",
     "Type the name or address of the FTP server here, for example ftp.example.com."},
    // 43
    {"The NoxFTP User Name Field:",
     "Type your user name on the FTP server here. For public servers the user name is usually "
     "'anonymous'."},
    // 44
    {"The NoxFTP Password Field:",
     "Type your password for the FTP server here. For anonymous logons, use your e-mail address "
     "as the password. Saved passwords are kept in the desktop's password store."},
    // 45
    {"The NoxFTP Local Directory Field:",
     "The folder on your computer that NoxFTP opens when you connect with this session. Downloaded "
     "files are saved in the folder shown in the local list."},
    // 46
    {"The NoxFTP Remote Directory Field:",
     "The folder on the server that NoxFTP changes to after logging on with this session. Leave it "
     "empty to start in the server's own starting folder."},
    // 47
    {"The NoxFTP Local Directory List Box:",
     "The folders of your computer. Click a folder to highlight it, double-click it to open it. "
     "The files of the open folder are shown in the local file list below."},
    // 48
    {"The NoxFTP Remote Directory List Box:",
     "The folders on the FTP server. Double-click a folder to open it, or double-click '..' to go "
     "up one level. The files of the open folder are shown in the remote file list."},
    // 49
    {"The NoxFTP Local Files List:",
     "The files in the open folder of your computer. Select one or more of them and press the "
     "upload button to copy them to the server."},
    // 50
    {"The NoxFTP Remote Files List:",
     "The files in the open folder on the server. Select one or more of them and press the "
     "download button to copy them to your computer, or double-click a file to view it."},
    // 51
    {"The NoxFTP Directory Control Buttons:",
     "These buttons work on folders: make a new folder, remove an empty folder, or refresh the "
     "listing. They act on the local or the remote side, whichever the buttons stand beside."},
    // 52
    {"The NoxFTP File Control Buttons:",
     "These buttons work on the selected files: view a file with the viewer defined for its type, "
     "rename it, or delete it. They act on the local or the remote side, whichever the buttons "
     "stand beside."},
    // 53
    {"The NoxFTP 'Connect' Button:",
     "'Connect' logs on to the FTP server of the selected session and lists its starting folder. "
     "While you are connected it reads 'Disconnect' and logs you off."},
    // 54
    {"The NoxFTP 'Cancel' Button:",
     "'Cancel' stops the transfer or listing that is running. A file that was only partly "
     "transferred should be transferred again."},
    // 55
    {"The NoxFTP 'Close' Button:",
     "'Close' logs off from the server and closes the FTP window. It cannot close the window "
     "while a transfer is running; cancel the transfer first."},
    // 56
    {"The NoxFTP Up/Download Buttons:",
     "The arrow buttons copy the selected files: the upload button sends the files selected in "
     "the local list to the open folder on the server, the download button fetches the files "
     "selected in the remote list into the open folder of your computer. The progress bar shows "
     "how far the transfer has got."},
    // 57
    {"The NoxEmail Message List Box:",
     "The message list shows one line per message: its number, a mark once it has been read, the "
     "subject, the sender (in the sent view, the addressee) and its size in bytes. Click a "
     "message to select it; hold down Ctrl or Shift to mark several. Double-click a message, or "
     "press 'Read', to read it.\n\n"
     "The 'Date', 'Subject' and 'Address' buttons beside 'Sort By:' under the list sort it; in the "
     "New Message Headers view they stay off, as the list keeps the server's order there."},
    // 58
    {"The NoxEmail 'Clear Mail' Check Box:",
     "When this box is ticked, 'Get Mail' fetches your new messages whole, saves them in your MAIN "
     "folder and removes them from the mail server. When it is not ticked, only the headers are "
     "fetched and the messages stay on the server until you read or delete them."},
    // 59
    {"The NoxEmail Message Window:",
     "Type the text of your message here. Use the Edit menu to insert the text of the message you "
     "are answering, to load a prepared message text or to add your signature.\n\n"
     "When the text is ready, press 'Send' to send the message through your outgoing mail server."},
    // 60
    {"Defining NoxFile Viewers:",
     "A viewer is a program that opens files of certain types, for example a text editor for .txt "
     "files or an image viewer for .gif files. NoxTalk uses the viewers to show files you receive "
     "and files you view in NoxFTP.\n\n"
     "1. Press 'Browse' and choose the viewer program, or type its path.\n"
     "2. Type the file types it opens, separated by blanks, for example .txt .doc\n"
     "3. Press 'Add/Accept'. A program that is already in the list gets the new file types.\n"
     "4. Press 'Close' to save the list.\n\n"
     "To remove a viewer, select it in the list and press 'Delete'."},
    // 61 (the same text as 58)
    {"The NoxEmail 'Clear Mail' Check Box:", nullptr},
    // 62
    {"The 'NoxTalk' Button:",
     "The 'NoxTalk' button switches your chat system on and off. Press it to start your own "
     "NoxTalk system: other users can then call you, and you are logged on to it and can call "
     "other users with 'Connect To A User'.\n\n"
     "Press it again to shut your system down; everybody connected to it is disconnected."},
    // 63
    {"The NoxEmail Sessions List:",
     "The list of your saved mail sessions. Choose a session to fill in its server and user name; "
     "'Get Mail' then uses it. The session you used last is chosen when the window opens."},
    // 64
    {"The NoxEmail 'Date' Button:",
     "'Date' sorts the message list by the date of the messages."},
    // 65
    {"The NoxEmail 'Address' Button:",
     "'Address' sorts the message list by the sender's address."},
    // 66
    {"The NoxEmail 'Subject' Button:",
     "'Subject' sorts the message list by the subject of the messages."},
    // 67
    {"The NoxEmail 'View Headers' Button:",
     "'View Headers' shows the message you are reading with all of its header lines, as it "
     "arrived, including the route it took to reach you."},
    // 68
    {"The NoxEmail 'Decode' Button:",
     "'Decode' saves the files attached to the message you are reading. The files are decoded and "
     "placed in your download folder; the status line tells you their names."},
    // 69
    {"'Action' Button:",
     "'Action' sends the text in the message window as an action instead of a spoken line: the "
     "others see it as <your name does something>, for example <Pat waves>.\n\n"
     "Some short forms are turned into actions by themselves when you send them, such as 'lol' "
     "for laughing out loud."},
    // 70
    {"Shorthand:",
     "The shorthand dictionary keeps expressions you use often. When a line you send is exactly "
     "a shorthand key, the key is replaced by its expansion: the plain text in plain mode, the "
     "formatted text in NoxText mode.\n\n"
     "1. Type the key in the first box.\n"
     "2. Type and format the expansion in the text box, using the format buttons.\n"
     "3. Press 'Add/Accept'. A key that is already in the list gets the new expansion.\n"
     "4. Press 'Close' to save the dictionary.\n\n"
     "To remove an expression, select it in the list and press 'Delete'."},
    // 71
    {"NoxText:",
     "NoxText lets you send your lines with fonts, sizes, colours and alignment of your own "
     "choice instead of plain text. The buttons of the formatting bar switch NoxText on and off "
     "and format the text in the message window.\n\n"
     "Select text in the message window and use B, I and U for bold, italic and underline, < and "
     "> to make the text smaller or larger, # to choose a colour and F to choose a font. L, C and "
     "R align the line to the left, the centre or the right.\n\n"
     "The font and colour you choose are kept for your next session, so your lines look the same "
     "every time you use NoxTalk.\n\n"
     "Other users see your formatting only when their NoxTalk shows rich text; for everybody else "
     "the words still arrive.\n\n"
     "Shorthand expressions work in NoxText as well: a line that is a shorthand key is replaced "
     "by its formatted expansion."},
    // 72
    {"The NoxEmail 'File It' Button:",
     "'File It' moves the messages marked in the message list into another folder. Choose the "
     "folder from the list that appears; the messages are removed from the folder you are "
     "looking at."},
}};

// Finds the entry whose body is to be shown, which is not always the entry of the number asked
// for: 61 yields the entry of 58. The result is null only for a number outside 1 to
// HelpTopicCount. Otherwise it points into the constant table, so it stays valid for the whole run
// and must not be freed. A caller that wants the heading of the number asked for must not take it
// from this entry.
const Topic *topicAt(int topic)
{
    // Topics count from 1 and the array from 0, so the test has to come before the subtraction.
    // Topic 0 would become -1, which size_t turns into a huge index, and std::array's operator[]
    // does not check its index. HelpTopicCount itself is let through because it maps to the last
    // element.
    if (topic < 1 || topic > HelpTopicCount)
        return nullptr;
    // Topic 1 reads element 0 and topic 25 reads element 24. The address is taken instead of a
    // copy, so that the function can hand back a different entry, or null for no entry, through
    // the same return type.
    const Topic *t = &kTopics[size_t(topic - 1)];
    // Both halves of the condition matter. The missing body says that a substitute is needed, and
    // the number says which one. If 61 were given its own body, that body would be used and this
    // branch skipped. A null body in another entry would not be redirected. Index 57 is topic 58
    // less one; an entry inserted earlier in the table would make it point at the wrong text.
    if (!t->body && topic == 61)
        return &kTopics[57]; // the same check box, asked about from another window
    // The ordinary case. The entry is returned without a further look at its body, so a non-null
    // pointer promises an entry, not words in it; fromLatin1 would turn a null body into an empty
    // string.
    return t;
}

} // namespace

// Chooses the window title by the group a topic belongs to, not from the table. The groups tested
// do not overlap, so their order among themselves has no effect, but the mail title has to stay
// last because it takes whatever is left. A topic added to the table without a test here therefore
// gets the mail title, whatever its subject.
QString HelpTopicTitle(int topic)
{
    // Without this test 0, negative numbers and numbers past the table would fall through to the
    // mail title. They give an empty string instead, which a caller can use to recognise that
    // there is no such topic.
    if (topic < 1 || topic > HelpTopicCount)
        return {};
    // Topics 1 to 21 describe the chat window. The 'NoxTalk' button (62) and the 'Action' button
    // (69) carry the same title but stand among the later numbers, so they are named one by one.
    // The lower bound is already ensured by the check above and merely spells out the range. Topic
    // 21 stops here, while 22 goes on to the later tests.
    if ((topic >= 1 && topic <= 21) || topic == 62 || topic == 69)
        return QStringLiteral("NoxTalk Chat Help");
    // The FTP topics form one unbroken run, from the session 'Add' button (40) to the upload and
    // download buttons (56), and both ends belong to it. Their neighbours 39 and 57 are mail
    // topics, so a bound that is off by one would put the FTP title over help about mail.
    if (topic >= 40 && topic <= 56)
        return QStringLiteral("NoxFTP Help");
    // The viewer instructions stand alone between the mail topics 59 and 61. They need their own
    // test, or they would be titled as mail help.
    if (topic == 60)
        return QStringLiteral("NoxFile Viewers Help");
    // The shorthand dictionary's title is not the same as its heading in the table, which is just
    // "Shorthand:"; a change of wording may have to be made in both places.
    if (topic == 70)
        return QStringLiteral("NoxTalk Shorthand Dictionary");
    // Topic 71 explains a whole composing mode and not a single control, and it has a title to
    // itself. The next number, 72, is the mail window's 'File It' button and passes on to the last
    // return.
    if (topic == 71)
        return QStringLiteral("NoxText Feature");
    // Reached by elimination, so it relies on the range check at the top and on each test before
    // it. Topics 58 and 61 both arrive here and get the same title without 61 having to be
    // translated to 58 first.
    return QStringLiteral("NoxEmail Help"); // 22-39, 57-59, 61, 63-68, 72
}

// Reads the table directly and does not go through topicAt. That works because each entry has a
// heading, even 61, which borrows only its body. If the heading of 61 were reworded, the new
// wording would appear although the words below it still came from 58.
QString HelpTopicHeading(int topic)
{
    // The range is tested here too because this function can be called by itself, without topicAt
    // having seen the number. When HelpTopicText calls it, the number has already passed the same
    // test.
    if (topic < 1 || topic > HelpTopicCount)
        return {};
    // The conversion reads up to the terminating zero and builds a separate QString, so the caller
    // may change the result without touching the table. Topic 19 gives 'Send' Button: with the
    // quotes and the colon included.
    return QString::fromLatin1(kTopics[size_t(topic - 1)].heading);
}

// Builds the complete text of a help window from two lookups, one for the body and one for the
// heading. The result is plain text and has to be displayed as such: topic 69 contains <Pat waves>
// and topic 71 mentions < and > as buttons, which a rich-text display could take for markup and
// drop. Paragraphs are marked by blank lines only, and long lines are left to the window to wrap.
QString HelpTopicText(int topic)
{
    // This one call settles both whether the number exists and whose body is used. The number in
    // topic stays as it was passed in, which the heading lookup below depends on.
    const Topic *t = topicAt(topic);
    // Leaving here keeps the null pointer from being dereferenced below. It also makes the answer
    // for an unknown topic truly empty; otherwise the separator alone would be returned, and a
    // test with isEmpty() would miss it.
    if (!t)
        return {};
    // The heading is fetched by number and not taken from t, because t may be the substitute
    // entry. For topic 61 the heading comes from element 60 and the body from element 57. The
    // separator is the same blank line that divides paragraphs inside a body, so the heading reads
    // as a paragraph of its own.
    return HelpTopicHeading(topic) + QStringLiteral("\n\n") + QString::fromLatin1(t->body);
}

// Gives only the answer; opening the window accordingly is up to the caller. There is no range
// test because an unknown number matches none of the values and yields false. False therefore does
// not show that a topic exists, and an empty title or text is the sign to look for.
bool HelpTopicIsModal(int topic)
{
    // Topics 60 and 70 are the step-by-step instructions for the viewer list and the shorthand
    // dictionary. Topic 61 shows the same words as 58 but is modal where 58 is not, so the two
    // numbers cannot be merged. For the same reason a caller has to pass 61 here unchanged, and
    // not the number of the entry that lent the text.
    return topic == 60 || topic == 61 || topic == 70;
}

} // namespace nox
