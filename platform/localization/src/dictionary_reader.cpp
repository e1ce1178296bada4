/*
 * Flattens an XML dictionary into a list of elements. The SAX parser drives ElementsReader: a
 * start tag appends a record, character data is added to each record still open, and an end tag
 * closes the latest. Exceptions thrown in those callbacks leave through the parser, and
 * readDictionary turns them, like the parser's own, into std::runtime_error.
 */
#include "localization/dictionary_reader.h"

#include <Poco/SAX/Attributes.h>
#include <Poco/SAX/DeclHandler.h>
#include <Poco/SAX/DefaultHandler.h>
#include <Poco/SAX/SAXException.h>
#include <Poco/SAX/SAXParser.h>

#include <stdexcept>
#include <utility>

namespace localization {

namespace {

using Poco::XML::XMLString;

// Collects the elements below the root; declaring an entity, naming one that is not
// declared, or nesting deeper than kMaxDictionaryDepth ends the parse with a SAXException.
class ElementsReader : public Poco::XML::DefaultHandler, public Poco::XML::DeclHandler {
public:
    // Moves the list out, so it is called once, after the parse.
    std::vector<DictionaryElement> take() { return std::move(elements_); }

    void startElement(const XMLString&, const XMLString&, const XMLString& qname,
                      const Poco::XML::Attributes& attributes) override
    {
        // The root counts as depth 1, so depth 32 is accepted and 33 throws.
        if (++depth_ > kMaxDictionaryDepth)
            throw Poco::XML::SAXException("elements nest deeper than " + std::to_string(kMaxDictionaryDepth));
        // The root is counted but never opened, so text directly inside it is stored nowhere.
        if (depth_ == 1) return;
        // The size before the push is the index of the new element. Indices stay valid when the
        // vector grows and moves its elements; pointers would not.
        open_.push_back(elements_.size());
        elements_.push_back({depth_, qname, attributes.getValue("name"), std::string()});
    }
    void endElement(const XMLString&, const XMLString&, const XMLString&) override
    {
        // The depth before the decrement is compared, so the root's end tag pops nothing, matching
        // startElement.
        if (depth_-- > 1) open_.pop_back();
    }
    void characters(const Poco::XML::XMLChar ch[], int start, int length) override
    {
        // Text may arrive in several pieces, hence the appending. In "<item>a<b>b</b></item>" the
        // item collects "ab" and the inner element "b". The depth limit caps this loop at 31
        // elements, which keeps the work linear in the document's size.
        for (std::size_t open : open_) elements_[open].text.append(ch + start, static_cast<std::size_t>(length));
    }
    void skippedEntity(const XMLString& name) override
    {
        // Throwing here keeps a text from silently losing the part the entity stood for.
        throw Poco::XML::SAXException("entity '" + name + "' is not declared");
    }
    void unparsedEntityDecl(const XMLString& name, const XMLString*, const XMLString&, const XMLString&) override
    {
        refuseEntity(name);
    }
    void internalEntityDecl(const XMLString& name, const XMLString&) override { refuseEntity(name); }
    void externalEntityDecl(const XMLString& name, const XMLString*, const XMLString&) override { refuseEntity(name); }
    void elementDecl(const XMLString&, const XMLString&) override {}
    void attributeDecl(const XMLString&, const XMLString&, const XMLString*, const XMLString*) override {}

private:
    [[noreturn]] static void refuseEntity(const XMLString& name)
    {
        throw Poco::XML::SAXException("entity '" + name + "' is declared; entities are not read");
    }

    int depth_ = 0;
    std::vector<DictionaryElement> elements_;
    std::vector<std::size_t> open_;  // indices of the elements not yet ended
};

}  // namespace

std::vector<DictionaryElement> readDictionary(const std::string& xml)
{
    ElementsReader reader;
    Poco::XML::SAXParser parser;
    // Without namespace processing the third name of startElement is the tag as written, and a
    // prefix needs no declaration.
    parser.setFeature(Poco::XML::XMLReader::FEATURE_NAMESPACES, false);
    parser.setFeature(Poco::XML::XMLReader::FEATURE_EXTERNAL_GENERAL_ENTITIES, false);
    parser.setFeature(Poco::XML::XMLReader::FEATURE_EXTERNAL_PARAMETER_ENTITIES, false);
    parser.setContentHandler(&reader);
    parser.setDTDHandler(&reader);
    // The property travels as a void pointer, so the cast must select the DeclHandler base first;
    // its address can differ from that of the reader.
    parser.setProperty(Poco::XML::XMLReader::PROPERTY_DECLARATION_HANDLER,
                       static_cast<Poco::XML::DeclHandler*>(&reader));
    try {
        parser.parseString(xml);
    } catch (const Poco::Exception& e) {
        throw std::runtime_error(e.displayText());
    }
    return reader.take();
}

}  // namespace localization
